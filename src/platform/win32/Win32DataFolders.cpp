#include "platform/DataFolders.h"

namespace trelin::platform {

std::vector<std::string> dataFolders(const std::string& programFolder) {
    // The Windows program keeps its data files in its own folder, installed or not.
    return {programFolder};
}

} // namespace trelin::platform
