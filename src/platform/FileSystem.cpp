#include "platform/FileSystem.h"

namespace trelin::platform {

bool readToEnd(InputFile& file, std::vector<std::byte>& content) {
    // The content is the length the file had when it was opened; a file cut short meanwhile
    // gives what it still holds.
    content.resize(static_cast<std::size_t>(file.length()));
    std::size_t filled = 0;
    while (filled < content.size()) {
        const auto got = file.read(std::span(content).subspan(filled));
        if (!got) {
            return false;
        }
        if (*got == 0) {
            break;
        }
        filled += *got;
    }
    content.resize(filled);
    return true;
}

} // namespace trelin::platform
