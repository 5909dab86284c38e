// read_all: reads every regular file below a folder once, on one thread, into one reused
// buffer, and prints how many files and bytes it read. It is the least a scan that looks at
// every byte can cost; bench/run.sh times it beside `find | xargs cat`, whose cat allocates
// and frees a buffer for every file.
//
//     read_all FOLDER

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t BufferSize = 1 << 20;

struct Totals {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    std::uint64_t failures = 0;
};

void readFile(int folder, const char* name, std::vector<char>& buffer, Totals& totals) {
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        ++totals.failures;
        return;
    }
    for (;;) {
        const auto got = ::read(fd, buffer.data(), buffer.size());
        if (got > 0) {
            totals.bytes += static_cast<std::uint64_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            ++totals.failures;
            break;
        }
    }
    ::close(fd);
    ++totals.files;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_all FOLDER\n");
        return 2;
    }
    std::vector<char> buffer(BufferSize);
    Totals totals;
    std::vector<std::string> folders{argv[1]};
    while (!folders.empty()) {
        const std::string path = std::move(folders.back());
        folders.pop_back();
        DIR* dir = ::opendir(path.c_str());
        if (dir == nullptr) {
            ++totals.failures;
            continue;
        }
        while (const dirent* item = ::readdir(dir)) {
            const std::string name = item->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            unsigned char type = item->d_type;
            if (type == DT_UNKNOWN) {
                struct stat status {};
                if (::fstatat(::dirfd(dir), item->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                    type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : 0;
                }
            }
            if (type == DT_DIR) {
                folders.push_back(path + "/" + name);
            } else if (type == DT_REG) {
                readFile(::dirfd(dir), item->d_name, buffer, totals);
            }
        }
        ::closedir(dir);
    }
    std::printf("%llu files, %llu bytes, %llu failures\n",
                static_cast<unsigned long long>(totals.files),
                static_cast<unsigned long long>(totals.bytes),
                static_cast<unsigned long long>(totals.failures));
    return totals.failures == 0 ? 0 : 1;
}
