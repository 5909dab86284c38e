/*
 * Builds the hostile trees and writes down, entry by entry, what a scan must report about them. A
 * builder gets an open folder and a TreePlan, whose methods make the files and enter them in the
 * Expectations the plan points to, so tree and expected result grow together. An entry must be
 * counted once, through `other`, listedRegular or a method that calls it; folders are not counted.
 * buildUnreadable keeps separate plans for root and for an ordinary user, who see different things
 * in the same tree. buildAllKinds puts everything below one root.
 */
#include "HostileTrees.h"

#include "HostileScan.h"
#include "signatures/BuiltinTables.h"

#include <algorithm>
#include <cstdio>
#include <sys/sysmacros.h>

namespace trelin::hostile {
namespace {

// The 1 is widened before the shift, because shifting a 32-bit int by 32 is undefined.
constexpr std::uint64_t FourGibibytesAndTwo = (std::uint64_t{1} << 32) + 2;
// Above 2,147,483,647 but below 4 GiB: this length fits an unsigned 32-bit number and turns
// negative in a signed one.
constexpr std::uint64_t ThreeGigabytes = 3'000'000'000;
constexpr int NestedFolders = 1500;
constexpr int WideFolderFiles = 20'000;

void loopingLinks(const TreeFolder& base, const TreePlan& plan) {
    const auto loop = base.folder("loop");
    plan.other(loop.link("up", ".."));
    plan.other(loop.link("self", "."));
    plan.other(loop.link("top", base.path()));
    plan.other(loop.link("slash", "/"));
    plan.other(loop.link("ring1", "ring2"));
    plan.other(loop.link("ring2", "ring1"));
    plan.other(loop.link("dangling", "nowhere"));
    plan.virus(loop, "virus.txt");
    const auto sub = loop.folder("sub");
    plan.other(sub.link("back", "../.."));
    plan.other(sub.link("virus-again.exe", "../virus.txt"));
    plan.patternVirus(sub, "virus.exe");
}

// Reading /dev/zero or /dev/urandom never comes to an end, so a scan that opened the target of
// such a link could hang.
void deviceLinks(const TreeFolder& base, const TreePlan& plan) {
    const auto dev = base.folder("devices");
    plan.other(dev.link("zero.exe", "/dev/zero"));
    plan.other(dev.link("null.scr", "/dev/null"));
    plan.other(dev.link("random.exe", "/dev/urandom"));
    plan.other(dev.link("full.txt", "/dev/full"));
    // A device node of its own where this process may make one (root outside a user namespace).
    if (dev.device("zero-node.exe", ::makedev(1, 5))) {
        plan.other(dev / "zero-node.exe");
    }
    plan.clean(dev, "readme.txt");
    plan.specialFolder(dev.path());
}

// Opening a FIFO for reading normally waits for a writer, and none comes here. The real virus
// beside them shows that the scan got past the pipes.
void fifos(const TreeFolder& base, const TreePlan& plan) {
    const auto pipes = base.folder("fifos");
    for (const char* name : {"x.exe", "setup.scr", ".hidden.exe", "notes.txt"}) {
        plan.other(pipes.fifo(name));
    }
    plan.patternVirus(pipes, "real.exe");
    plan.specialFolder(pipes.path());
}

void socket(const TreeFolder& base, const TreePlan& plan) {
    // This name counts towards the length limit of a socket address, so a much longer one could
    // make the build throw.
    const auto sockets = base.folder("sock");
    plan.other(sockets.socket("listen.exe"));
    plan.virus(sockets, "virus.txt");
    plan.specialFolder(sockets.path());
}

void sparseFiles(const TreeFolder& base, const TreePlan& plan) {
    const auto sparse = base.folder("sparse");
    // 4 GiB + 2 bytes would read as 2 bytes in 32 bits; the first two are a listed 2-byte virus.
    plan.tooLarge(sparse, "wrap.txt", FourGibibytesAndTwo, TwoByteVirus);
    plan.tooLarge(sparse, "wrap.exe", FourGibibytesAndTwo, patternVirusContent());
    plan.tooLarge(sparse, "big.exe", ThreeGigabytes, patternVirusContent());
    // The counterpart to wrap.txt: the same two bytes as a whole file must be detected, which
    // shows that the listed key works. It calls detected directly because virus() writes a
    // different content and name.
    plan.detected(sparse.file("two.txt", TwoByteVirus), TwoByteVirusName);
}

void oddNames(const TreeFolder& base, const TreePlan& plan) {
    const auto names = base.folder("names");
    // In UTF-8 the byte E9 must be followed by continuation bytes, so this name is not valid text.
    // To the file system it is a name like any other, as is one with a tab or a backslash.
    plan.patternVirus(names, "caf\xe9.exe");
    plan.virus(names, "tab\there.txt");
    plan.virus(names, "back\\slash.exe");
    plan.clean(names, "cr\r.txt");
    plan.clean(names, " ");
    plan.clean(names, "-n");
    plan.clean(names, "\x01\x7f");
    // Here the odd bytes stand in the middle of a path, not just in its last name.
    const auto latin = names.folder("\xff\xfe");
    plan.virus(latin, "line\nbreak.txt");
    const auto broken = names.folder("new\nline");
    plan.virus(broken, "virus.txt");
}

void nestedFolders(const TreeFolder& base, const TreePlan& plan) {
    auto folder = base.folder("nested");
    for (int depth = 1; depth <= NestedFolders; ++depth) {
        // Each level adds just "/d", so 1500 levels come to 3000 bytes: this tree strains depth,
        // while beyondPathMax strains length.
        folder = folder.folder("d");
        if (depth == 1 || depth == NestedFolders / 2) {
            plan.clean(folder, "level.txt");
        }
    }
    plan.virus(folder, "bottom.txt");
}

void beyondPathMax(const TreeFolder& base, const TreePlan& plan) {
    // 30 folders of 200-byte names: the files at the bottom lie more than 6000 bytes deep.
    auto folder = base.folder("deep");
    for (int depth = 1; depth <= 30; ++depth) {
        // The letter changes from level to level: depth 1 gives 'b', depth 26 'a' and depth 30
        // 'e'. A name of 200 bytes stays below the usual limit of 255 for a single name.
        folder = folder.folder(std::string(200, static_cast<char>('a' + depth % 26)));
        // These files lie on both sides of PATH_MAX (4096 on Linux): 15 levels add 3015 bytes to
        // the path, 25 levels add 5025.
        if (depth % 5 == 0) {
            plan.clean(folder, "level.txt");
        }
    }
    plan.virus(folder, "virus.txt");
    plan.patternVirus(folder, "virus.exe");
    plan.other(folder.fifo("pipe.exe"));
    plan.other(folder.link("up", "../.."));
    plan.other(folder.link("zero.exe", "/dev/zero"));
    plan.tooLarge(folder, "huge.exe", FourGibibytesAndTwo, patternVirusContent());
}

void wideFolder(const TreeFolder& base, const TreePlan& plan) {
    const auto wide = base.folder("wide");
    for (int i = 0; i < WideFolderFiles; ++i) {
        char name[16];
        // Names run from f00000.txt to f19999.txt; their 10 characters and the closing zero fit
        // the buffer.
        std::snprintf(name, sizeof name, "f%05d.txt", i);
        // A single virus well inside the range, so a scan that drops part of a long listing can
        // miss it or come out with a wrong count.
        if (i == 12345) {
            plan.virus(wide, name);
        } else {
            plan.clean(wide, name);
        }
    }
}

} // namespace

std::vector<std::string> Expectation::detectedPaths() const {
    auto sorted = detections;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> paths;
    for (const auto& detection : sorted) {
        paths.push_back(detection.first);
    }
    return paths;
}

std::vector<std::string> Expectation::detectedNames() const {
    // Sorted by path first, just as in detectedPaths, and not by name alone, so that the name at a
    // position belongs to the path at the same position there.
    auto sorted = detections;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> names;
    for (const auto& detection : sorted) {
        names.push_back(detection.second);
    }
    return names;
}

std::string TreePlan::virus(const TreeFolder& folder, std::string_view name) const {
    const auto path = folder.file(name, VirusContent);
    detected(path, VirusName);
    return path;
}

std::string TreePlan::patternVirus(const TreeFolder& folder, std::string_view name) const {
    const auto path = folder.file(name, patternVirusContent());
    // patternVirusContent takes its pattern from this same first table entry, so the two must go
    // on using the same one.
    detected(path, signatures::virusSignatures().front().name);
    return path;
}

std::string TreePlan::clean(const TreeFolder& folder, std::string_view name) const {
    const auto path = folder.file(name, "clean\n");
    listedRegular(path);
    return path;
}

std::string TreePlan::tooLarge(const TreeFolder& folder, std::string_view name,
                               std::uint64_t length, std::string_view head) const {
    const auto path = folder.sparseFile(name, length, head);
    listedRegular(path);
    // The file still counts as a regular entry; this only adds that none of its bytes may be read.
    for (auto* expected : m_targets) {
        expected->neverRead.insert(path);
    }
    return path;
}

// The argument is usually the call that makes the entry, and its path is dropped. As it never
// enters `regular`, a link or FIFO that shows up among the opened files stands out.
void TreePlan::other(const std::string&) const {
    for (auto* expected : m_targets) {
        ++expected->entries;
    }
}

void TreePlan::listedRegular(const std::string& path) const {
    for (auto* expected : m_targets) {
        // Calling this twice for one path would raise the count twice while the set keeps a single
        // path.
        ++expected->entries;
        expected->regular.insert(path);
    }
}

// Does not count anything: for a file the caller also uses listedRegular, for a folder it passes
// the path with a "/" at the end and leaves the count alone.
void TreePlan::unreadable(const std::string& path) const {
    for (auto* expected : m_targets) {
        expected->unreadable.insert(path);
    }
}

void TreePlan::detected(const std::string& path, std::string_view name) const {
    // This already counts the entry, so a caller must not add listedRegular for the same plan.
    listedRegular(path);
    for (auto* expected : m_targets) {
        expected->detections.emplace_back(path, name);
    }
}

void TreePlan::specialFolder(const std::string& path) const {
    for (auto* expected : m_targets) {
        expected->specialFolders.push_back(path);
    }
}

const std::vector<HostileKind>& hostileKinds() {
    // buildAllKinds uses each name as a folder name too, so names must be distinct and free of
    // slashes.
    static const std::vector<HostileKind> kinds = {
        {"LinksLoopingBackToParents", loopingLinks},
        {"LinksToDevices", deviceLinks},
        {"FifosNamedLikeExecutables", fifos},
        {"UnixSocket", socket},
        {"SparseFilesBeyondTheSizeLimits", sparseFiles},
        {"NamesNotUtf8OrWithLineBreaks", oddNames},
        {"FifteenHundredNestedFolders", nestedFolders},
        {"TreeDeeperThanPathMax", beyondPathMax},
        {"TwentyThousandFiles", wideFolder},
    };
    return kinds;
}

// The modes shut out others but not the owner, so asUser holds for a process that is neither root
// nor the owner of the tree. Root's plan makes the files, and the user's plan only records what is
// left for that user to see.
void buildUnreadable(const TreeFolder& base, Expectation& asRoot, Expectation& asUser) {
    const TreePlan rootSees(asRoot);
    const TreePlan userSees(asUser);
    const TreePlan bothSee(asRoot, asUser);
    const auto locked = base.folder("locked");
    // Folders the user cannot list contribute nothing, and are reported.
    const auto closed = locked.folder("closed");
    rootSees.virus(closed, "virus.txt");
    rootSees.virus(closed.folder("inner"), "virus.txt");
    locked.setMode("closed", 0700);
    userSees.unreadable(closed.path() + "/");
    const auto searchonly = locked.folder("searchonly");
    rootSees.virus(searchonly, "virus.txt");
    // With 0711 a user may pass through but not list. A scan learns names by listing, so the
    // result is the same as for the closed folder.
    locked.setMode("searchonly", 0711);
    userSees.unreadable(searchonly.path() + "/");
    // A folder whose names the user can list but not reach: its file is counted and reported
    // unread, and so is its subfolder.
    const auto nosearch = locked.folder("nosearch");
    const auto hidden = rootSees.virus(nosearch, "virus.txt");
    // Mode 0744 gives away the names, but opening anything inside needs search permission. The
    // user's side therefore has the file as an entry and as unreadable, but not as a detection.
    userSees.listedRegular(hidden);
    userSees.unreadable(hidden);
    const auto sub = nosearch.folder("sub");
    rootSees.virus(sub, "virus.txt");
    userSees.unreadable(sub.path() + "/");
    locked.setMode("nosearch", 0744);
    // A regular file the user cannot read is reported, and never looked up under "0" as
    // though it were empty.
    const auto secret = rootSees.virus(locked, "secret.exe");
    locked.setMode("secret.exe", 0600);
    userSees.listedRegular(secret);
    userSees.unreadable(secret);
    // One call makes the file once and enters it on both sides, as everyone can read it.
    bothSee.virus(locked, "open.txt");
}

AllKinds buildAllKinds(const std::string& root) {
    AllKinds all;
    // The plan writes into `all` while the trees are built. The kinds in the list are the same for
    // both readers, so one plan fills both sides; only the unreadable tree gets them separately.
    const TreePlan plan(all.asRoot, all.asUser);
    const TreeFolder top(root);
    for (const auto& kind : hostileKinds()) {
        kind.build(top.folder(kind.name), plan);
    }
    buildUnreadable(top.folder("Unreadable"), all.asRoot, all.asUser);
    return all;
}

} // namespace trelin::hostile
