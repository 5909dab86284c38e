// The removable drives from the Linux mount table and sysfs, read under a root folder so the
// tests can hand a fake one.

#include "platform/RemovableDrives.h"

#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace trelin::platform {

namespace fs = std::filesystem;

namespace {

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const auto space = line.find(' ');
        if (space != 0) {
            fields.push_back(line.substr(0, space));
        }
        if (space == std::string_view::npos) {
            break;
        }
        line.remove_prefix(space + 1);
    }
    return fields;
}

// The mounts of the table: the device numbers, the folder mounted from (not "/" for a bind
// mount of a subfolder), the mount point and the source.
struct Mount {
    std::string deviceNumbers;
    std::string mountedFolder;
    std::string mountPoint;
    std::string source;
};

std::vector<Mount> mountsIn(const fs::path& table) {
    std::vector<Mount> mounts;
    std::ifstream in(table, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const auto fields = fieldsOf(line);
        // id, parent, major:minor, root, mount point, options, optional fields, "-", type, source.
        std::size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-") {
            ++separator;
        }
        if (fields.size() < 6 || separator + 2 >= fields.size()) {
            continue;
        }
        mounts.push_back({std::string(fields[2]), unescapedMountField(fields[3]),
                          unescapedMountField(fields[4]),
                          unescapedMountField(fields[separator + 2])});
    }
    return mounts;
}

std::string firstLine(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::getline(in, line);
    return line;
}

// The block device's name: the one sysfs gives its numbers, else the name of a /dev source.
std::string deviceName(const fs::path& root, const Mount& mount) {
    std::error_code error;
    const auto link = fs::read_symlink(root / "sys/dev/block" / mount.deviceNumbers, error);
    if (!error && link.has_filename()) {
        return link.filename().string();
    }
    if (mount.source.starts_with("/dev/") && mount.source.find('/', 5) == std::string::npos) {
        return mount.source.substr(5);
    }
    return {};
}

// Whether the device, or for a partition the disk it is part of, is removable.
bool isRemovable(const fs::path& root, const std::string& device) {
    const fs::path disks = root / "sys/block";
    std::error_code error;
    if (fs::exists(disks / device / "removable", error)) {
        return firstLine(disks / device / "removable") == "1";
    }
    for (fs::directory_iterator disk(disks, error), end; !error && disk != end;
         disk.increment(error)) {
        if (fs::is_directory(disk->path() / device, error)) {
            return firstLine(disk->path() / "removable") == "1";
        }
    }
    return false;
}

std::string labelOf(const fs::path& root, const std::string& device) {
    std::error_code error;
    for (fs::directory_iterator entry(root / "dev/disk/by-label", error), end;
         !error && entry != end; entry.increment(error)) {
        std::error_code linkError;
        const auto target = fs::read_symlink(entry->path(), linkError);
        if (!linkError && target.filename() == device) {
            return unescapedDeviceLabel(entry->path().filename().string());
        }
    }
    return {};
}

} // namespace

std::string unescapedMountField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                            (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

std::string unescapedDeviceLabel(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            hexValue(name[i + 2]) >= 0 && hexValue(name[i + 3]) >= 0) {
            out.push_back(static_cast<char>(hexValue(name[i + 2]) * 16 + hexValue(name[i + 3])));
            i += 3;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

std::vector<RemovableDrive> mountedRemovableDrivesUnder(const fs::path& root) {
    std::vector<RemovableDrive> drives;
    std::set<std::string> seen;
    for (const Mount& mount : mountsIn(root / "proc/self/mountinfo")) {
        if (mount.mountedFolder != "/") {
            continue; // a bind mount shows part of a drive listed at its own mount
        }
        const std::string device = deviceName(root, mount);
        if (device.empty() || device == "." || device == ".." || seen.contains(device) ||
            !isRemovable(root, device)) {
            continue;
        }
        seen.insert(device);
        drives.push_back({mount.mountPoint, labelOf(root, device), device});
    }
    return drives;
}

} // namespace trelin::platform
