/*
 * Checks which file systems are trusted to keep file identities, first as a pure decision and then
 * on real folders. Two tables feed Linux type numbers and Windows file system names to the
 * deciding functions, with nothing mounted. Outside Windows, a last test opens real folders and
 * files and expects their handles to give the answer the type number gives.
 */
#include "platform/IdentityTrust.h"

#include "platform/NativeServices.h"
#include "support/TempDir.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <iostream>
#include <string>

#ifndef _WIN32
#include <sys/vfs.h>
#endif

namespace trelin::platform {
namespace {

TEST(IdentityTrust, IsGivenToLocalFileSystemsAloneByTheirLinuxType) {
    struct Case {
        const char* name;
        std::uint32_t type;
        bool trusted;
    };
    // overlayfs is refused here although FileWatchTest expects its changes to be reported, so the
    // two lists can't be merged. Type 0 must be refused too.
    const Case cases[] = {
        {"ext2, ext3, ext4", 0xEF53, true},
        {"XFS", 0x58465342, true},
        {"Btrfs", 0x9123683E, true},
        {"F2FS", 0xF2F52010, true},
        {"tmpfs", 0x01021994, true},
        {"ZFS", 0x2FC12FC1, true},
        {"FUSE", 0x65735546, false},
        {"NFS", 0x6969, false},
        {"CIFS", 0xFF534D42, false},
        {"SMB2", 0xFE534D42, false},
        {"SMB", 0x517B, false},
        {"FAT (msdos, vfat)", 0x4D44, false},
        {"exFAT", 0x2011BAB0, false},
        {"ntfs3", 0x7366746E, false},
        {"9p", 0x01021997, false},
        {"Ceph", 0x00C36400, false},
        {"overlayfs", 0x794C7630, false},
        {"procfs", 0x9FA0, false},
        {"squashfs", 0x73717368, false},
        {"none at all", 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trustsIdentitiesOfType(c.type), c.trusted) << c.name;
    }
}

TEST(IdentityTrust, IsGivenToNtfsAloneByItsWindowsName) {
    struct Case {
        const wchar_t* name;
        bool trusted;
    };
    // The match is exact: lower case, a trailing space and an empty name are all refused.
    const Case cases[] = {
        {L"NTFS", true},  {L"ReFS", false}, {L"FAT32", false}, {L"FAT", false},   {L"exFAT", false},
        {L"CDFS", false}, {L"UDF", false},  {L"ntfs", false},  {L"NTFS ", false}, {L"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trustsIdentitiesOfFileSystem(c.name), c.trusted)
            << std::wstring(c.name).size() << " characters";
    }
}

#ifndef _WIN32
// What statfs says of the file system a path is on.
std::uint32_t typeOf(const std::string& path) {
    // Zeroed first because a failed EXPECT_EQ doesn't stop the function: it would then return 0, a
    // type the table above expects to be untrusted.
    struct statfs facts {};
    EXPECT_EQ(::statfs(path.c_str(), &facts), 0) << path;
    // f_type's width and sign vary by architecture; the cast keeps the low 32 bits, so 0xFF534D42
    // compares equal even when sign-extended.
    return static_cast<std::uint32_t>(facts.f_type);
}

TEST(IdentityTrust, IsToldOfTheMachinesOwnFoldersAndFilesByTheirFileSystem) {
    NativeFileSystem files;
    // The two parents may be on different file systems. The expected answer is worked out from
    // each one's type, so the test holds on either kind.
    for (const std::string parent : {"/tmp", "/var/tmp"}) {
        const trelin::testing::TempDir dir(parent);
        dir.write("file", "content");
        const auto folder = files.openFolder(dir.path());
        ASSERT_TRUE(folder) << parent;
        const auto file = folder->openRegularFile("file");
        ASSERT_TRUE(file) << parent;
        const bool trusted = trustsIdentitiesOfType(typeOf(dir.path()));
        EXPECT_EQ(folder->keepsTrustedIdentities(), trusted) << parent;
        EXPECT_EQ(file->keepsTrustedIdentities(), trusted) << parent;
        std::cout << parent << ": file system type " << std::hex << typeOf(dir.path()) << std::dec
                  << (trusted ? ", trusted" : ", not trusted") << "\n";
    }
    // The kernel's made-up files are never trusted.
    const auto proc = files.openFolder("/proc");
    // ASSERT rather than EXPECT, since the next line dereferences the result.
    ASSERT_TRUE(proc);
    EXPECT_FALSE(proc->keepsTrustedIdentities());
    const auto version = proc->openRegularFile("version");
    ASSERT_TRUE(version);
    EXPECT_FALSE(version->keepsTrustedIdentities());
}
#endif

} // namespace
} // namespace trelin::platform
