#pragma once

#include <cstdint>
#include <string_view>

namespace trelin::platform {

// Whether a file system keeps identities that a stored digest may be trusted by: an inode number
// (a file ID) that stays one file's for as long as it exists, so the same device, inode, length
// and times mean the same content, and a change time that no user can set, so a file changed
// back to its old times still shows its change. Local file systems of the kernel's own keep
// both; FAT and exFAT have no inode numbers (the kernel makes them up at each mount), and FUSE,
// ntfs3, network and cluster file systems take both from a server or a driver that may not
// keep them.

// By the file system's type as Linux's statfs tells it (f_type): ext2, ext3 and ext4 (one
// number), XFS, Btrfs, F2FS, tmpfs and ZFS.
bool trustsIdentitiesOfType(std::uint32_t fileSystemType);

// By the file system's name as Windows tells it (GetVolumeInformationByHandleW): NTFS alone.
// ReFS is left out: its file IDs are 128 bits, and the 64-bit file index a stamp holds is not
// sure to be one file's alone there. On NTFS a program that may write a file's attributes can
// set its change time, or keep its writes from updating the times, through the file's basic
// information: there a stored digest is only as sound as the programs allowed to write the file.
bool trustsIdentitiesOfFileSystem(std::wstring_view name);

} // namespace trelin::platform
