// The removable drives (USB sticks, SD cards) that are mounted now, so a user can scan them in
// one step.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace trelin::platform {

struct RemovableDrive {
    std::string mountPoint; // the folder it is mounted at, exact bytes
    std::string label;      // its file system's label, exact bytes; empty when it has none
    std::string device;     // the block device ("sdb1"), or the drive ("E:") on Windows
};

// The mounted removable drives as the system sees them now, in the order of its mount table:
// on Linux those of mountedRemovableDrivesUnder("/"), on Windows the drive letters whose type is
// removable and that hold a volume, with its label.
std::vector<RemovableDrive> mountedRemovableDrives();

// The mounted removable drives of the machine whose root folder is `root` (a fake tree in tests):
// each mount of the whole file system of a block device (root/proc/self/mountinfo) whose device,
// or whose parent device for a partition, says it is removable (root/sys/block/DEV/removable),
// once per device, labelled from root/dev/disk/by-label. A file that cannot be read counts as
// none: no drive, no label.
std::vector<RemovableDrive> mountedRemovableDrivesUnder(const std::filesystem::path& root);

// One field of a mountinfo line with its octal escapes ("\040" for a space) undone.
std::string unescapedMountField(std::string_view field);
// A name of /dev/disk/by-label with udev's escapes ("\x20" for a space) undone.
std::string unescapedDeviceLabel(std::string_view name);

} // namespace trelin::platform
