#include "view/ReportLines.h"

#include "platform/Paths.h"

namespace trelin::view {

std::string escapedPath(std::string_view path) {
    std::string line;
    line.reserve(path.size());
    for (const char c : path) {
        switch (c) {
        case '\t':
            line.append("\\t");
            break;
        case '\r':
            line.append("\\r");
            break;
        case '\n':
            line.append("\\n");
            break;
        case '\\':
            // On Windows a backslash is always the separator: no name can hold one, nor a TAB,
            // CR or LF, so the path is written as the system writes it.
            if (platform::PathSeparator == '\\') {
                line.push_back(c);
            } else {
                line.append("\\\\");
            }
            break;
        default:
            line.push_back(c);
        }
    }
    return line;
}

std::string formatRow(const DetectionRow& row) {
    std::string line = row.virusName;
    line.push_back('\t');
    line.append(escapedPath(row.path));
    line.push_back('\t');
    line.append(std::to_string(row.size));
    line.push_back('\t');
    line.append(row.remark);
    return line;
}

std::array<std::string, 5> summaryLines(const AntivirusView& view) {
    return {"File Diperiksa : " + view.caption(Control::lblFileDiperiksa),
            "Total File : " + view.caption(Control::lblTotalFile),
            "Virus Ditemukan : " + view.caption(Control::lblJumlahVirus),
            view.caption(Control::Label1), view.caption(Control::status)};
}

} // namespace trelin::view
