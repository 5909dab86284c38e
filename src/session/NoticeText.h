#pragma once

#include <string>

namespace trelin::session {

// An outcome in two parts: its first sentence, short enough for the title of a desktop notice,
// and the rest of what the status line says. The status line is the two joined.
struct NoticeText {
    std::string title;
    std::string body; // empty when the first sentence says it all
};

// The words of the status line: the title, then the body after one space.
inline std::string joinedText(const NoticeText& notice) {
    return notice.body.empty() ? notice.title : notice.title + " " + notice.body;
}

} // namespace trelin::session
