// The removable drives read from a fake root: its mount table, sysfs flags and labels.

#include "platform/RemovableDrives.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace trelin::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A block device of the fake sysfs: a disk, its removable flag and its partitions, and the
// device numbers of each name.
struct Disk {
    std::string name;
    bool removable;
    std::vector<std::string> partitions;
};

// One machine as plain data, which build() turns into files under a temporary root.
struct FakeMachine {
    std::vector<Disk> disks;
    std::vector<std::pair<std::string, std::string>> numbers; // "8:17" -> "sdb1"
    std::vector<std::pair<std::string, std::string>> labels;  // by-label name -> device
    std::string mountInfo;
};

void build(const TempDir& root, const FakeMachine& machine) {
    for (const Disk& disk : machine.disks) {
        // As sysfs has it: /sys/block/DISK holds its partitions as folders.
        root.write("sys/block/" + disk.name + "/removable", disk.removable ? "1\n" : "0\n");
        for (const auto& partition : disk.partitions) {
            root.makeFolder("sys/block/" + disk.name + "/" + partition);
        }
    }
    // Made even when no numbers are listed, so that such a case lacks the link and not the folder.
    root.makeFolder("sys/dev/block");
    for (const auto& [numbers, device] : machine.numbers) {
        // Nothing is made at the target, so the link dangles; the device name can be taken from
        // the last part of the link's text.
        fs::create_symlink("../../devices/pci0000:00/usb1/block/" + device,
                           root / ("sys/dev/block/" + numbers));
    }
    root.makeFolder("dev/disk/by-label");
    for (const auto& [label, device] : machine.labels) {
        fs::create_symlink("../../" + device, root / ("dev/disk/by-label/" + label));
    }
    // An empty text means that the file is missing, not that it is empty.
    if (!machine.mountInfo.empty()) {
        root.write("proc/self/mountinfo", machine.mountInfo);
    }
}

const Disk Internal{"sda", false, {"sda1", "sda2"}};
const Disk Stick{"sdb", true, {"sdb1"}};
// The third field, 8:1, is the device number, followed by the root within the file system and the
// mount point. Optional fields such as shared:1 run up to the lone "-", after which come the type
// and the source.
const std::string RootMount = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";

struct Case {
    const char* name;
    FakeMachine machine;
    std::vector<RemovableDrive> expected;
};

const Case Cases[] = {
    {"a stick's partition with its label, the internal disk left out",
     {{Internal, Stick},
      {{"8:1", "sda1"}, {"8:17", "sdb1"}},
      {{"DATA", "sda2"}, {"STICK", "sdb1"}},
      RootMount + "40 22 8:17 / /media/user/STICK rw,nosuid shared:30 - vfat /dev/sdb1 rw\n"},
     {{"/media/user/STICK", "STICK", "sdb1"}}},
    {"a whole disk without partitions, no label, no optional fields",
     {{Internal, {"sdc", true, {}}},
      {{"8:32", "sdc"}},
      {},
      RootMount + "41 22 8:32 / /mnt/kartu rw - exfat /dev/sdc rw\n"},
     {{"/mnt/kartu", "", "sdc"}}},
    {"an SD card's partition, several optional fields",
     {{{"mmcblk0", true, {"mmcblk0p1"}}},
      {{"179:1", "mmcblk0p1"}},
      {},
      "42 22 179:1 / /media/user/SD rw shared:7 master:3 propagate_from:2 - vfat "
      "/dev/mmcblk0p1 rw\n"},
     {{"/media/user/SD", "", "mmcblk0p1"}}},
    {"a bind mount of a subfolder and a second mount: one drive, at its first mount",
     {{Stick},
      {{"8:17", "sdb1"}},
      {},
      "40 22 8:17 /sub /srv/bound rw - vfat /dev/sdb1 rw\n"
      "41 22 8:17 / /media/user/A rw - vfat /dev/sdb1 rw\n"
      "42 22 8:17 / /media/user/B rw - vfat /dev/sdb1 rw\n"},
     {{"/media/user/A", "", "sdb1"}}},
    {"escaped bytes in the mount point and the label come out as they are",
     {{Stick},
      {{"8:17", "sdb1"}},
      {{"MY\\x20USB\\x1b[31m", "sdb1"}},
      "40 22 8:17 / /media/user/MY\\040USB\\012\\033[31m rw - vfat /dev/sdb1 rw\n"},
     {{"/media/user/MY USB\n\x1b[31m", "MY USB\x1b[31m", "sdb1"}}},
    {"the device named by the source where sysfs has no link for its numbers",
     {{Stick}, {}, {{"S", "sdb1"}}, "40 22 8:17 / /media/s rw - vfat /dev/sdb1 rw\n"},
     {{"/media/s", "S", "sdb1"}}},
    {"file systems of no block device, a mapper source and broken lines",
     {{Internal, Stick},
      {},
      {},
      "1 0 0:5 / /proc rw - proc proc rw\n"
      "2 0 0:24 / /run rw - tmpfs tmpfs rw\n"
      "3 0 253:0 / /home rw - ext4 /dev/mapper/home rw\n"
      "4 0 8:17 / /media/cut rw\n"
      "garbage\n"
      "\n"},
     {}},
    {"no mount table at all", {{Stick}, {}, {}, ""}, {}},
    {"a device sysfs does not know",
     {{Internal}, {}, {}, "40 22 8:49 / /media/x rw - vfat /dev/sdd1 rw\n"},
     {}},
};

TEST(RemovableDrivesUnderARoot, EachMachine) {
    for (const Case& entry : Cases) {
        SCOPED_TRACE(entry.name);
        TempDir root;
        build(root, entry.machine);
        const auto drives = mountedRemovableDrivesUnder(testing::nativePath(root.path()));
        // ASSERT, since with differing sizes the loop below could index past the end of the
        // expected drives. The order of the drives counts as well.
        ASSERT_EQ(drives.size(), entry.expected.size());
        for (std::size_t i = 0; i < drives.size(); ++i) {
            // The mount point is expected as the table gives it, without the temporary root in
            // front.
            EXPECT_EQ(drives[i].mountPoint, entry.expected[i].mountPoint);
            EXPECT_EQ(drives[i].label, entry.expected[i].label);
            EXPECT_EQ(drives[i].device, entry.expected[i].device);
        }
    }
}

// Each field goes through both functions, as the two escape forms must not mix: a backslash with
// three octal digits in a mount field, \x with two hex digits in a label. So a\040b becomes "a b"
// as a mount point and stays unchanged as a label. \089 stays because 8 is no octal digit, \x4G
// because G is no hex digit, and an escape cut off by the end of the field stays too.
TEST(RemovableDrivesUnderARoot, EscapesUndoneOnlyWhereWhole) {
    const struct {
        std::string_view field;
        std::string_view mount;
        std::string_view label;
    } cases[] = {
        {"plain", "plain", "plain"},
        {"a\\040b", "a b", "a\\040b"},
        {"a\\x20b", "a\\x20b", "a b"},
        {"\\134", "\\", "\\134"},
        {"end\\04", "end\\04", "end\\04"},
        {"end\\x2", "end\\x2", "end\\x2"},
        {"\\x4G", "\\x4G", "\\x4G"},
        {"\\089", "\\089", "\\089"},
        {"\\", "\\", "\\"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(unescapedMountField(entry.field), entry.mount) << entry.field;
        EXPECT_EQ(unescapedDeviceLabel(entry.field), entry.label) << entry.field;
    }
}

} // namespace
} // namespace trelin::platform
