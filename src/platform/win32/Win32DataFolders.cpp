#include "platform/DataFolders.h"
#include "platform/Paths.h"
#include "platform/win32/WideText.h"

#include <cstdlib>

namespace trelin::platform {

std::vector<std::string> dataFolders(const std::string& programFolder) {
    // The Windows program keeps its data files in its own folder, installed or not.
    return {programFolder};
}

std::string userDataFolder() {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (local == nullptr) {
        return {};
    }
    const std::string folder = utf8FromWide(local);
    if (!isAbsolutePath(folder)) {
        return {};
    }
    return withTrailingSeparator(folder).append("Trelin");
}

std::string userCacheFolder() {
    const std::string data = userDataFolder();
    return data.empty() ? data : withTrailingSeparator(data).append("cache");
}

} // namespace trelin::platform

namespace trelin::platform {

// The state and the data of the user's own live in one folder on Windows.
std::string userStateFolder() {
    return userDataFolder();
}

} // namespace trelin::platform
