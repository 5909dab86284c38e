// Which file systems the kernel's watch can be trusted on.

#include "platform/linux/LinuxFileWatch.h"

#include <gtest/gtest.h>

namespace {

// The type numbers are handed straight to kernelReportsChangesOn, so no row needs its file system
// mounted on the machine running the test.
TEST(FileWatch, NetworkClusterAndFuseFileSystemsAreNotTrustedToReportChanges) {
    struct Case {
        const char* name;
        std::uint32_t type; // statfs's f_type
        bool reports;
    };
    // The whole number has to decide: tmpfs (0x01021994) and 9P (0x01021997) differ only in their
    // last digit, yet expect opposite answers.
    const Case cases[] = {
        {"ext4", 0xEF53, true},
        {"tmpfs", 0x01021994, true},
        {"btrfs", 0x9123683E, true},
        {"xfs", 0x58465342, true},
        {"overlayfs", 0x794C7630, true},
        {"NFS", 0x6969, false},
        {"SMB", 0x517B, false},
        {"CIFS", 0xFF534D42, false},
        {"SMB2/3", 0xFE534D42, false},
        {"FUSE (sshfs, glusterfs, virtiofs)", 0x65735546, false},
        {"9P", 0x01021997, false},
        {"Ceph", 0x00C36400, false},
        {"AFS", 0x5346414F, false},
        {"kAFS", 0x6B414653, false},
        {"Coda", 0x73757245, false},
        {"NCP", 0x564C, false},
        {"OCFS2", 0x7461636F, false},
        {"GFS2", 0x01161970, false},
        {"Lustre", 0x0BD00BD0, false},
        {"GPFS", 0x47504653, false},
        {"VirtualBox shared folder", 0x786F4256, false},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run names every wrong row.
    for (const auto& c : cases) {
        EXPECT_EQ(trelin::platform::kernelReportsChangesOn(c.type), c.reports) << c.name;
    }
}

} // namespace
