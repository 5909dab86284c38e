// The drive letters of removable drives that hold a volume now.

#include "platform/RemovableDrives.h"
#include "platform/win32/WideText.h"

#include <windows.h>

namespace trelin::platform {

std::vector<RemovableDrive> mountedRemovableDrives() {
    std::vector<RemovableDrive> drives;
    // An empty card reader must not ask the user to insert a disk.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previousMode);
    const DWORD letters = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if ((letters & (DWORD{1} << i)) == 0) {
            continue;
        }
        const wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', L'\0'};
        if (GetDriveTypeW(root) != DRIVE_REMOVABLE) {
            continue;
        }
        wchar_t label[MAX_PATH + 1] = {};
        if (!GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr,
                                   0)) {
            continue; // no medium in it
        }
        drives.push_back({utf8FromWide(root), utf8FromWide(label), utf8FromWide({root, 2})});
    }
    SetThreadErrorMode(previousMode, nullptr);
    return drives;
}

} // namespace trelin::platform
