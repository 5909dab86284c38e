// Times the lookups a scan makes in the signature database, one for each file it checksums:
//
//     database_lookups DATABASE COUNT [--delete-after-first]
//
// With --delete-after-first the database is removed after the first lookup, as an update or a
// user might do in the middle of a scan. Prints the seconds the COUNT lookups took, in
// microseconds per lookup too, and how many gave no answer. bench/database_watch.sh runs it.

#include "platform/FileWatch.h"
#include "platform/System.h"
#include "signatures/SignatureDatabase.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 ||
        (argc == 4 && std::string_view(argv[3]) != "--delete-after-first")) {
        std::fprintf(stderr, "usage: database_lookups DATABASE COUNT [--delete-after-first]\n");
        return 2;
    }
    const std::string path = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    const bool deleteAfterFirst = argc == 4;

    // As the programs' main does: the kernel's reports of changes arrive as signals.
    trelin::platform::enableFileChangeSignals();
    trelin::signatures::SignatureDatabase database(trelin::platform::systemFileSystem(), path);

    long failed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        const auto checksum = static_cast<std::uint32_t>(i) * 2654435761u;
        if (!database.lookup(checksum)) {
            ++failed;
        }
        if (i == 0 && deleteAfterFirst && ::unlink(path.c_str()) != 0) {
            std::perror("unlink");
            return 1;
        }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%ld lookups in %.4f s (%.2f us each), %ld failed\n", count, took.count(),
                took.count() * 1e6 / static_cast<double>(count), failed);
    return 0;
}
