/*
 * Builds the help as one string in place of CLI11's layout. The usage lines are written out here,
 * while the description, the entries and the footer are read from the app. A newly declared option
 * therefore shows up in the list by itself, but its usage line has to be added by hand.
 */
#include "cli/HelpFormatter.h"

#include <cstddef>

namespace trelin::cli {
namespace {

constexpr std::size_t NameColumn = 30;

// "  NAME VALUE" padded to the column of the descriptions, then the description.
std::string entryLine(const std::string& names, const std::string& value,
                      const std::string& description) {
    std::string line = "  " + names;
    if (!value.empty()) {
        line.append(" ").append(value);
    }
    // Leaves at least two spaces before the description: 28 characters are padded to 30, while 29
    // or more send the description to the next line, indented by 30.
    if (line.size() + 1 < NameColumn) {
        line.append(NameColumn - line.size(), ' ');
    } else {
        line.append("\n").append(NameColumn, ' ');
    }
    return line.append(description).append("\n");
}

} // namespace

std::string HelpFormatter::make_help(const CLI::App* app, std::string name,
                                     CLI::AppFormatMode) const {
    std::string help = "Pemakaian: " + name + " [OPSI] FOLDER...\n";
    help.append("       ")
        .append(name)
        .append(" [OPSI] --daftar-file FILE\n")
        .append("       ")
        .append(name)
        .append(" --daftar-karantina | --pulihkan NAMA... [--ke FOLDER] | --musnahkan NAMA...\n")
        .append("       ")
        .append(name)
        .append(" --perbarui FILE [--tanpa-tanda-tangan] | --batalkan-pembaruan\n")
        .append("       ")
        .append(name)
        .append(" --riwayat [ID]\n\n")
        .append(app->get_description())
        .append("\n\nArgumen:\n");
    for (const CLI::Option* option :
         app->get_options([](const CLI::Option* o) { return o->get_positional(); })) {
        help.append(entryLine(option->get_name(true) + "...", "", option->get_description()));
    }
    help.append("\nOpsi:\n");
    for (const CLI::Option* option :
         app->get_options([](const CLI::Option* o) { return o->nonpositional(); })) {
        // Asks for all names of the option, joined by commas. "  -h,--help" is 11 characters long
        // and so gets 19 spaces. An empty option text adds nothing after the names.
        help.append(entryLine(option->get_name(false, true), option->get_option_text(),
                              option->get_description()));
    }
    help.append("\n").append(app->get_footer()).append("\n");
    return help;
}

} // namespace trelin::cli
