// What the archive reader costs: a plain file told apart by its first bytes, against the pread
// that first look needs and against libarchive's own detection of the same bytes; and the
// members of a tar read from memory, against copying the same bytes.

#include "archives/ArchiveReader.h"
#include "platform/NativeServices.h"

#include <archive.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using trelin::archives::ArchiveEnd;
using trelin::archives::ArchiveReader;

std::string plainText() {
    std::string text;
    while (text.size() < 64 * 1024) {
        text += "Selamat pagi, ini hanya sebuah berkas teks biasa tanpa arsip.\n";
    }
    return text;
}

// A real file on disk, in the page cache after its first read.
struct PlainFile {
    std::string path;
    PlainFile() {
        path = (std::filesystem::temp_directory_path() /
                ("trelin-bench-plain-" + std::to_string(::getpid())))
                   .string();
        std::ofstream(path, std::ios::binary) << plainText();
    }
    ~PlainFile() { std::remove(path.c_str()); }
};

void PlainFileFirstLook(benchmark::State& state) {
    PlainFile plain;
    trelin::platform::NativeFileSystem files;
    const auto file = files.openRegularFile(plain.path, trelin::platform::LinkPolicy::Refuse);
    for (auto _ : state) {
        const auto opening = ArchiveReader::open(*file);
        if (opening.outcome.end != ArchiveEnd::NotAnArchive) {
            state.SkipWithError("the plain file was taken for an archive");
        }
    }
}
BENCHMARK(PlainFileFirstLook);

// The baseline: the one read of the first bytes that the first look makes.
void PlainFileFirstBytesRead(benchmark::State& state) {
    PlainFile plain;
    trelin::platform::NativeFileSystem files;
    const auto file = files.openRegularFile(plain.path, trelin::platform::LinkPolicy::Refuse);
    std::vector<std::byte> head(512);
    for (auto _ : state) {
        benchmark::DoNotOptimize(file->readAt(0, head));
    }
}
BENCHMARK(PlainFileFirstBytesRead);

// What every plain file would cost if libarchive's own detection told it apart.
void PlainBytesLibarchiveDetection(benchmark::State& state) {
    const std::string text = plainText();
    for (auto _ : state) {
        struct archive* archive = archive_read_new();
        archive_read_support_filter_all(archive);
        archive_read_support_format_zip(archive);
        archive_read_support_format_7zip(archive);
        archive_read_support_format_rar(archive);
        archive_read_support_format_rar5(archive);
        archive_read_support_format_tar(archive);
        archive_read_support_format_cab(archive);
        benchmark::DoNotOptimize(archive_read_open_memory(archive, text.data(), text.size()));
        archive_read_free(archive);
    }
}
BENCHMARK(PlainBytesLibarchiveDetection);

std::string tarOfMembers(int count, std::size_t size) {
    // ustar headers by hand: name, mode, size, checksum, magic.
    std::string archive;
    for (int i = 0; i < count; ++i) {
        std::string header(512, '\0');
        const std::string name = "anggota-" + std::to_string(i) + ".exe";
        header.replace(0, name.size(), name);
        std::snprintf(header.data() + 100, 8, "%07o", 0644);
        std::snprintf(header.data() + 124, 12, "%011llo", static_cast<unsigned long long>(size));
        header[156] = '0';
        header.replace(257, 6, std::string("ustar\0", 6));
        header.replace(263, 2, "00");
        header.replace(148, 8, 8, ' ');
        unsigned sum = 0;
        for (const char c : header) {
            sum += static_cast<unsigned char>(c);
        }
        std::snprintf(header.data() + 148, 8, "%06o", sum);
        archive += header;
        archive.append(size, static_cast<char>('a' + i % 26));
        archive.append((512 - size % 512) % 512, '\0');
    }
    archive.append(1024, '\0');
    return archive;
}

void TarMembersRead(benchmark::State& state) {
    const std::string archive = tarOfMembers(static_cast<int>(state.range(0)), 64 * 1024);
    trelin::platform::ByteBuffer buffer;
    for (auto _ : state) {
        auto opening = ArchiveReader::open(std::as_bytes(std::span(archive)));
        while (opening.reader->next()) {
            opening.reader->readContent(buffer);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(archive.size()));
}
BENCHMARK(TarMembersRead)->Arg(100)->Unit(benchmark::kMillisecond);

void TarBytesCopied(benchmark::State& state) {
    const std::string archive = tarOfMembers(static_cast<int>(state.range(0)), 64 * 1024);
    std::string copy(archive.size(), '\0');
    for (auto _ : state) {
        copy.assign(archive);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(archive.size()));
}
BENCHMARK(TarBytesCopied)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
