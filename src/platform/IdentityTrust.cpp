#include "platform/IdentityTrust.h"

namespace trelin::platform {

bool trustsIdentitiesOfType(std::uint32_t fileSystemType) {
    // The numbers of <linux/magic.h>, written out: this is portable code, and ZFS (out of the
    // kernel's tree) has none there.
    switch (fileSystemType) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // XFS
    case 0x9123683E: // Btrfs
    case 0xF2F52010: // F2FS
    case 0x01021994: // tmpfs
    case 0x2FC12FC1: // ZFS
        return true;
    default:
        return false;
    }
}

bool trustsIdentitiesOfFileSystem(std::wstring_view name) {
    return name == L"NTFS";
}

} // namespace trelin::platform
