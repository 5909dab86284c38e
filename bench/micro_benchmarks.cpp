// Microbenchmarks of the three pieces a scan spends its time in: the CRC-32 of a file, the
// signature database (parse and lookup) and the content search. Each runs beside a baseline
// measured in the same run, and the ratios are printed at the end.
//
//     micro_benchmarks [--benchmark_filter=REGEX] [any other Google Benchmark flag]

#include "platform/FileWatch.h"
#include "platform/System.h"
#include "signatures/BuiltinTables.h"
#include "signatures/ChecksumText.h"
#include "signatures/Crc32.h"
#include "signatures/DatabaseIndex.h"
#include "signatures/PatternSet.h"
#include "signatures/SignatureDatabase.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using namespace trelin;

// Builds fixed pseudo-random inputs, times code over them and turns pairs of timings into ratios.
// The inputs are made outside the timed loops, and the databases and the search content are built
// once and shared, so a measured piece and its baseline work on the same bytes or keys. Each
// finished run passes through RatioReporter, which keeps its time under the benchmark's name, and
// printRatios looks the pairs up by those names once all runs are over. The names given at
// registration and those in the pair table therefore have to agree.
constexpr std::uint64_t Seed = 20111;
// How many hits and how many misses each database gets; the lookup loops cycle through them.
constexpr std::size_t LookupKeys = 4096;
constexpr std::int64_t ContentSize = 4 << 20;

// The same size and seed give the same bytes on every run, which keeps timings comparable between
// runs.
std::vector<std::byte> randomBytes(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 generator(seed);
    std::vector<std::byte> bytes(size);
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = generator();
        // The last word is cut to what is left: for 12 bytes, the first pass copies 8 and the
        // second copies 4. A size of 0 copies nothing.
        std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(8, size - i));
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// CRC-32 of one file's content.

void Crc32(benchmark::State& state) {
    const auto bytes = randomBytes(static_cast<std::size_t>(state.range(0)), Seed);
    for (auto _ : state) {
        benchmark::DoNotOptimize(signatures::crc32(bytes));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// The arguments become part of the names, such as Crc32/716800 for 700 << 10, and printRatios
// finds the results by them.
BENCHMARK(Crc32)->Arg(4 << 10)->Arg(64 << 10)->Arg(700 << 10);

// Baseline: the table-driven reference calculator, a byte at a time.
void Crc32Reference(benchmark::State& state) {
    const auto bytes = randomBytes(static_cast<std::size_t>(state.range(0)), Seed);
    for (auto _ : state) {
        benchmark::DoNotOptimize(signatures::referenceCrc32(bytes, 0));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Crc32Reference)->Arg(4 << 10)->Arg(64 << 10)->Arg(700 << 10);

// ---------------------------------------------------------------------------------------------
// The signature database: a Trelin.db text of N random distinct keys, CRLF lines, the end
// line last; lookups of keys it lists and of keys it does not.

struct Database {
    std::string text;
    std::vector<std::uint32_t> hits;
    std::vector<std::uint32_t> misses;
};

// Makes the database for a given size on the first call and hands out the same one afterwards.
// Callers may keep the reference, because a std::map doesn't move its elements when others are
// added. The size must be at least 1, since the hits are picked with a remainder by the number of
// keys.
const Database& databaseOf(std::size_t entries) {
    static std::map<std::size_t, Database> made;
    auto [at, fresh] = made.try_emplace(entries);
    Database& database = at->second;
    if (!fresh) {
        return database;
    }
    // The size is part of the seed, so a database comes out the same whichever benchmarks run
    // before it or are filtered out.
    std::mt19937 generator(static_cast<std::uint32_t>(Seed + entries));
    std::unordered_set<std::uint32_t> keys;
    std::vector<std::uint32_t> inOrder;
    while (keys.size() < entries) {
        const auto key = static_cast<std::uint32_t>(generator());
        // Zero and repeated keys are drawn again, so the loop ends with exactly the number of
        // distinct keys asked for. The vector keeps the order they were drawn in, which the set
        // doesn't.
        if (key != 0 && keys.insert(key).second) {
            inOrder.push_back(key);
        }
    }
    // An estimate that spares most regrowth: the name part takes 20 characters, as in
    // ":W32.Bench.0000003" and its line end, which leaves 8 for the checksum. Longer lines only
    // make the string grow.
    database.text.reserve(entries * 28);
    char name[48];
    for (std::size_t i = 0; i < inOrder.size(); ++i) {
        std::snprintf(name, sizeof name, ":W32.Bench.%07zu\r\n", i);
        database.text += signatures::checksumText(signatures::asSigned(inOrder[i]));
        database.text += name;
    }
    database.text += "Selesai:Selesai\r\n";
    for (std::size_t i = 0; i < LookupKeys; ++i) {
        // Hits are drawn with replacement, so a key can occur more than once among them.
        database.hits.push_back(inOrder[generator() % inOrder.size()]);
        std::uint32_t miss = 0;
        // Draws until the key is neither zero nor listed, so a lookup of it has to go through the
        // index and find nothing.
        do {
            miss = static_cast<std::uint32_t>(generator());
        } while (miss == 0 || keys.contains(miss));
        database.misses.push_back(miss);
    }
    return database;
}

// Copies the text into a buffer of its own, because DatabaseIndex takes its buffer over and the
// shared text has to survive for the next use.
platform::ByteBuffer bufferOf(std::string_view text) {
    platform::ByteBuffer buffer;
    const auto room = buffer.makeRoom(text.size());
    std::memcpy(room.data(), text.data(), text.size());
    buffer.setSize(text.size());
    return buffer;
}

void DatabaseParse(benchmark::State& state) {
    const auto& database = databaseOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // The copy of the text is made with the clock stopped, so that only the building of the
        // index counts.
        state.PauseTiming();
        platform::ByteBuffer text = bufferOf(database.text);
        state.ResumeTiming();
        signatures::DatabaseIndex index(std::move(text));
        benchmark::DoNotOptimize(index.entryCount());
        // The index is moved into a local that ends at once, so what it hands over is released
        // while the clock is stopped. Without this, the release would fall into the timed part at
        // the end of the iteration.
        state.PauseTiming();
        { const auto gone = std::move(index); }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(database.text.size()));
    state.counters["entries"] = static_cast<double>(state.range(0));
}
BENCHMARK(DatabaseParse)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Baseline: the least any reading of the text does, finding every line end.
void DatabaseLineCount(benchmark::State& state) {
    const auto& database = databaseOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::size_t lines = 0;
        const char* at = database.text.data();
        const char* const end = at + database.text.size();
        // Each search starts just after the line end found before. After the final line end no
        // bytes are left, so memchr returns null and the loop stops.
        while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
            at = static_cast<const char*>(found) + 1;
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(database.text.size()));
}
BENCHMARK(DatabaseLineCount)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// One template serves both cases, so hits and misses run through the same loop and differ only in
// their keys. The index is built before the timing starts.
template <bool Hits> void DatabaseLookup(benchmark::State& state) {
    const auto& database = databaseOf(static_cast<std::size_t>(state.range(0)));
    const signatures::DatabaseIndex index(bufferOf(database.text));
    const auto& keys = Hits ? database.hits : database.misses;
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.firstNameOf(keys[next]));
        // Moves on to another key each time and wraps from 4095 to 0, so the figure covers many
        // places in the index and not a single one.
        next = (next + 1) % keys.size();
    }
}
// The names are set by hand because printRatios looks for DatabaseLookupHit and
// DatabaseLookupMiss, followed by the size.
BENCHMARK(DatabaseLookup<true>)->Name("DatabaseLookupHit")->Arg(100'000)->Arg(1'000'000);
BENCHMARK(DatabaseLookup<false>)->Name("DatabaseLookupMiss")->Arg(100'000)->Arg(1'000'000);

// Baseline: the standard library's hash map over the same checksums.
template <bool Hits> void UnorderedMapLookup(benchmark::State& state) {
    const auto& database = databaseOf(static_cast<std::size_t>(state.range(0)));
    // The map's values are string views, which own no characters, so the index stays in scope for
    // as long as the map does.
    const signatures::DatabaseIndex index(bufferOf(database.text));
    std::unordered_map<std::uint32_t, std::string_view> map;
    map.reserve(index.entryCount());
    for (const auto& entry : index.entries()) {
        // The dereference relies on every entry's key reading back as a checksum. The keys are
        // turned into numbers here, before timing, so the loop measures the map alone.
        map.emplace(*signatures::checksumFromText(entry.key), entry.name);
    }
    const auto& keys = Hits ? database.hits : database.misses;
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(keys[next]));
        next = (next + 1) % keys.size();
    }
}
BENCHMARK(UnorderedMapLookup<true>)->Name("UnorderedMapLookupHit")->Arg(100'000)->Arg(1'000'000);
BENCHMARK(UnorderedMapLookup<false>)->Name("UnorderedMapLookupMiss")->Arg(100'000)->Arg(1'000'000);

// What the CRC detector pays per file: the lookup through the database file on disk, which
// checks the file's stamp before it answers from the parsed index.
void SignatureDatabaseLookupMiss(benchmark::State& state) {
    const auto& database = databaseOf(static_cast<std::size_t>(state.range(0)));
    // A writable array, because mkstemp replaces the six X characters in place. Only the name is
    // needed, so the descriptor is closed and the file opened again by its path.
    char path[] = "/tmp/trelin-micro-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("cannot make a temporary database file");
        return;
    }
    ::close(fd);
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // whole text is in the file before the database is opened.
    std::ofstream(path, std::ios::binary) << database.text;
    signatures::SignatureDatabase lookup(platform::systemFileSystem(), path);
    benchmark::DoNotOptimize(lookup.lookup(database.misses[0])); // the first parse
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup.lookup(database.misses[next]));
        next = (next + 1) % database.misses.size();
    }
    ::unlink(path);
}
BENCHMARK(SignatureDatabaseLookupMiss)->Arg(100'000)->Arg(1'000'000);

// ---------------------------------------------------------------------------------------------
// The content search: the six built-in virus patterns over 4 MiB that hold none of them.

std::vector<std::string> virusPatterns() {
    return signatures::patternsOf(signatures::virusSignatures());
}

const std::vector<std::byte>& contentWithoutMatch() {
    // Runs once, on the first call, so the search and both its baselines go over the same buffer.
    static const auto bytes = [] {
        auto made = randomBytes(static_cast<std::size_t>(ContentSize), Seed + 1);
        const signatures::PatternSet patterns(virusPatterns());
        // A pattern occurring by chance would let a search stop early and spoil the comparison, so
        // the program ends instead of printing misleading figures.
        if (patterns.firstMatch(made)) {
            std::fprintf(stderr, "micro_benchmarks: the random content holds a pattern\n");
            std::exit(EXIT_FAILURE);
        }
        return made;
    }();
    return bytes;
}

void ContentSearch(benchmark::State& state) {
    const auto& content = contentWithoutMatch();
    const signatures::PatternSet patterns(virusPatterns());
    for (auto _ : state) {
        benchmark::DoNotOptimize(patterns.firstMatch(content));
    }
    state.SetBytesProcessed(state.iterations() * ContentSize);
}
BENCHMARK(ContentSearch)->Unit(benchmark::kMicrosecond);

// Baseline: glibc's memmem, once per pattern.
void ContentSearchMemmem(benchmark::State& state) {
    const auto& content = contentWithoutMatch();
    const auto patterns = virusPatterns();
    for (auto _ : state) {
        for (const auto& pattern : patterns) {
            benchmark::DoNotOptimize(
                ::memmem(content.data(), content.size(), pattern.data(), pattern.size()));
        }
    }
    // The content counts once per iteration although each pattern makes its own pass, so the
    // throughput compares directly with that of the single search for all patterns.
    state.SetBytesProcessed(state.iterations() * ContentSize);
}
BENCHMARK(ContentSearchMemmem)->Unit(benchmark::kMicrosecond);

// Baseline: the CRC-32 of the same buffer, a single pass that touches every byte.
void ContentCrc32(benchmark::State& state) {
    const auto& content = contentWithoutMatch();
    for (auto _ : state) {
        benchmark::DoNotOptimize(signatures::crc32(content));
    }
    state.SetBytesProcessed(state.iterations() * ContentSize);
}
BENCHMARK(ContentCrc32)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------------
// The console output of Google Benchmark, then each benchmark's time against its baseline.

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Prints the usual output first, then notes the times. Aggregates such as means and failed
    // runs are left out, and a later run of the same name replaces the earlier one.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // The adjusted time is per iteration in the run's own unit, and the multiplier is
                // how many of those units make a second: 2.5 ms becomes 2.5 / 1000 = 0.0025 s.
                // Pairs with different units can thus be divided.
                seconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
    }
    std::map<std::string, double> seconds;
};

void printRatios(const std::map<std::string, double>& seconds) {
    struct Pair {
        const char* measured;
        const char* baseline;
    };
    // These must match the registered names exactly, arguments included. A name that matches no
    // run drops its row without a message.
    constexpr Pair Pairs[] = {
        {"Crc32/4096", "Crc32Reference/4096"},
        {"Crc32/65536", "Crc32Reference/65536"},
        {"Crc32/716800", "Crc32Reference/716800"},
        {"DatabaseParse/100000", "DatabaseLineCount/100000"},
        {"DatabaseParse/1000000", "DatabaseLineCount/1000000"},
        {"DatabaseLookupHit/100000", "UnorderedMapLookupHit/100000"},
        {"DatabaseLookupHit/1000000", "UnorderedMapLookupHit/1000000"},
        {"DatabaseLookupMiss/100000", "UnorderedMapLookupMiss/100000"},
        {"DatabaseLookupMiss/1000000", "UnorderedMapLookupMiss/1000000"},
        {"SignatureDatabaseLookupMiss/1000000", "DatabaseLookupMiss/1000000"},
        {"ContentSearch", "ContentSearchMemmem"},
        {"ContentSearch", "ContentCrc32"},
    };
    std::printf("\n%-38s %-32s %10s\n", "benchmark", "baseline", "time ratio");
    for (const auto& [measured, baseline] : Pairs) {
        const auto a = seconds.find(measured);
        const auto b = seconds.find(baseline);
        // A filter may have left out either side, and a baseline of zero can't be divided by, so
        // such pairs are passed over.
        if (a == seconds.end() || b == seconds.end() || b->second <= 0) {
            continue;
        }
        // Below 1 the measured piece is faster than its baseline: 0.001 s against 0.002 s prints
        // 0.500x.
        std::printf("%-38s %-32s %9.3fx\n", measured, baseline, a->second / b->second);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Takes the flags it knows out of the argument list, so whatever the later check still finds
    // there is unrecognized.
    benchmark::Initialize(&argc, argv);
    platform::enableFileChangeSignals(); // as the programs do: the lookups trust the watch
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return EXIT_FAILURE;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Comes after the runs, since the reporter's map is filled only while they report.
    printRatios(reporter.seconds);
    return EXIT_SUCCESS;
}
