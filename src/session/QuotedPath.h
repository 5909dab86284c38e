#pragma once

#include <string>
#include <string_view>

namespace trelin::session {

// A path as the messages name it: between single quotes, as it is.
inline std::string quotedPath(std::string_view path) {
    std::string text(1, '\'');
    text.append(path).push_back('\'');
    return text;
}

} // namespace trelin::session
