#include "signatures/ContentSearch.h"

#include "signatures/BuiltinTables.h"
#include "signatures/PatternSet.h"

#include <vector>

namespace trelin::signatures {
namespace {

std::optional<std::string> firstNameIn(platform::FileSystem& files, const std::string& path,
                                       const std::vector<NamedPattern>& table,
                                       std::string_view noneName) {
    std::vector<std::string> patterns;
    for (const auto& row : table) {
        patterns.push_back(row.pattern);
    }
    const PatternSet set(std::move(patterns));
    const auto file = files.openRegularFile(path, platform::LinkPolicy::Follow);
    if (!file) {
        return std::nullopt;
    }
    const auto found = set.occurrencesIn(*file);
    if (!found) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        if ((*found)[i]) {
            return table[i].name;
        }
    }
    return std::string(noneName);
}

} // namespace

std::optional<std::string> FindInFile(platform::FileSystem& files, const std::string& path,
                                      std::string_view pattern, std::string_view name) {
    const auto found =
        firstNameIn(files, path, {NamedPattern{std::string(pattern), std::string(name)}}, "");
    return found;
}

std::optional<std::string> PackerName(platform::FileSystem& files, const std::string& path) {
    return firstNameIn(files, path, packerSignatures(), NoPackerName);
}

std::optional<std::string> CompilerName(platform::FileSystem& files, const std::string& path) {
    return firstNameIn(files, path, compilerSignatures(), NoCompilerName);
}

} // namespace trelin::signatures
