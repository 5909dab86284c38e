#pragma once

#include "digeststore/StoreFolder.h"

#include <string>

namespace trelin::session {

// The digest store's troubles in the words its user reads. None stops a scan: without the
// store, every file is read, as it always was. Each is said once, where the store is opened,
// read or saved; empty where there is nothing to say.

// Why the store's folder `folder` is not used: "Folder sidik file '...' milik pengguna lain;
// setiap file dibaca."
std::string storeFolderWarning(digeststore::StoreFolderProblem problem, const std::string& folder);

// What became of a damaged store file `file` as it was read.
std::string storeLoadWarning(digeststore::StoreLoadNote note, const std::string& file);

// Why a scan's digests were not kept in the store file `file`.
std::string storeSavingWarning(digeststore::StoreSaving saving, const std::string& file);

} // namespace trelin::session
