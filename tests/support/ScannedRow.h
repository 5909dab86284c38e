#pragma once

#include "platform/NativeServices.h"
#include "view/AntivirusView.h"

#include <cstdint>
#include <string>

namespace trelin::testing {

// A result row for a file as a scan would list it now: with the stamp of the file the path
// names (none when nothing is there), which the actions check before they touch it.
inline view::DetectionRow scannedRow(std::string virusName, std::string path, std::uint64_t size,
                                     std::string remark = {}) {
    platform::NativeFileSystem files;
    const auto seen = files.pathInfo(path);
    return {std::move(virusName),
            std::move(path),
            size,
            std::move(remark),
            seen ? seen->stamp : platform::FileStamp{},
            std::nullopt};
}

} // namespace trelin::testing
