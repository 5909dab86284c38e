#pragma once

// The kinds of hostile tree, each built for real into a folder of its own, with what a scan of
// it must come to.

#include "HostileTree.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace trelin::hostile {

struct Expectation {
    // Entries other than folders that the scanning user can list: each is counted and examined.
    std::uint64_t entries = 0;
    // (path, virus name) of every file that must be detected, and of no other.
    std::vector<std::pair<std::string, std::string>> detections;
    // The regular files: nothing else may ever be opened.
    std::set<std::string> regular;
    // Files too large for any detector: opened at most, never read.
    std::set<std::string> neverRead;
    // Folders near the top that hold FIFOs, sockets or devices.
    std::vector<std::string> specialFolders;
    // Files and folders (ending with "/") the scan cannot read and must report.
    std::set<std::string> unreadable;

    std::vector<std::string> detectedPaths() const;
    std::vector<std::string> detectedNames() const; // in the order of detectedPaths()
};

// Builds into an open folder and notes what each entry means for a scan, in one expectation or
// in two (the same tree scanned by root and by an unprivileged user).
class TreePlan {
public:
    explicit TreePlan(Expectation& expected) : m_targets{&expected} {}
    TreePlan(Expectation& first, Expectation& second) : m_targets{&first, &second} {}

    // A file the CRC detector names "w32.Hostile".
    std::string virus(const TreeFolder& folder, std::string_view name) const;
    // An executable the string detector names after the first built-in pattern.
    std::string patternVirus(const TreeFolder& folder, std::string_view name) const;
    std::string clean(const TreeFolder& folder, std::string_view name) const;
    // A regular file the scan lists but that is too large for any detector.
    std::string tooLarge(const TreeFolder& folder, std::string_view name, std::uint64_t length,
                         std::string_view head) const;
    // An entry that is neither a file nor a folder, already made.
    void other(const std::string& path) const;
    // A regular file the scan lists but must not detect (say, one it cannot read).
    void listedRegular(const std::string& path) const;
    void detected(const std::string& path, std::string_view name) const;
    // A listed file, or a folder (its path ending with "/"), that the scan must report unread.
    void unreadable(const std::string& path) const;
    void specialFolder(const std::string& path) const;

private:
    std::vector<Expectation*> m_targets;
};

struct HostileKind {
    std::string name;
    std::function<void(const TreeFolder& base, const TreePlan& plan)> build;
};

inline void PrintTo(const HostileKind& kind, std::ostream* out) {
    *out << kind.name;
}

// Every kind whose scan is the same for root and for any other user.
const std::vector<HostileKind>& hostileKinds();

// Folders and files that an unprivileged user may not read, with what root's scan and that
// user's scan must come to.
void buildUnreadable(const TreeFolder& base, Expectation& asRoot, Expectation& asUser);

// Every kind and the unreadable parts, each in a subfolder of `root` named after it.
struct AllKinds {
    Expectation asRoot;
    Expectation asUser;
};
AllKinds buildAllKinds(const std::string& root);

} // namespace trelin::hostile
