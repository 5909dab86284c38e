/*
 * Names a file's type from a fixed table of endings, going by the name alone: the file is not
 * opened and no state is kept.
 */
#include "engine/FileTypeName.h"

#include <array>
#include <string>
#include <utility>

namespace trelin::engine {
namespace {

// Tried from the top. "HTML" has no dot: it matches every name ending in those letters.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> Endings = {{
    {".BAT", "MS DOS Batch File"},
    {".EXE", ApplicationType},
    {".JPG", "Image"},
    {".BMP", "Image"},
    {".GIF", "Image"},
    {".XLS", "Ms Excel Document"},
    {".PDF", "Adobe Acrobat Document"},
    {".HLP", "Help File"},
    {".DOC", "Ms Word Document"},
    {".RTF", "Rich Text Format"},
    {".SWF", "Flash Movie"},
    {".FLA", "Flash Document"},
    {".TXT", "Text Document"},
    {".DLL", "Dynamic Link Library"},
    {".SCR", ScreenSaverType},
    {"HTML", "HTML Document"},
    {".ZIP", "Compressed"},
}};

} // namespace

std::string_view fileTypeName(std::string_view name) {
    // A shorter name is taken whole, as the subtraction would wrap below zero.
    const auto tail = name.size() > 4 ? name.substr(name.size() - 4) : name;
    std::string upper(tail);
    for (char& c : upper) {
        // ASCII only, so the locale has no say.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    for (const auto& [ending, type] : Endings) {
        // The whole tail must match: "a.docx" leaves "DOCX", which equals no ending.
        if (upper == ending) {
            // Views a string literal, so it outlives `upper`.
            return type;
        }
    }
    return UnknownType;
}

} // namespace trelin::engine
