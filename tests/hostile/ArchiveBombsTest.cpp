// Archives built to exhaust a scanner: far more unpacked than packed, more members than any
// archive needs, nesting without end, copies of copies. Each scan finishes within the archive
// limits, reports the bomb as not read to its end with the limit it met, and still finds the
// virus beside it.

#include "HostileScan.h"

#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

namespace trelin::hostile {
namespace {

// Python writes each shape; zeros are streamed into a member, never held whole.
const char* const MakeBombs = R"(
import sys, zipfile
kind, path = sys.argv[1], sys.argv[2]
def zeros(z, name, count):
    with z.open(name, "w", force_zip64=True) as member:
        block = bytes(1 << 20)
        for _ in range(count):
            member.write(block)
def nested(depth, inner):
    data = inner
    for level in range(depth):
        out = path + ".level"
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("lapis%d.zip" % level if level else "dalam.txt", data)
        data = open(out, "rb").read()
    open(path, "wb").write(data)
if kind == "ratio":
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        zeros(z, "nol.bin", 300)
elif kind == "members":
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for i in range(20000):
            z.writestr("kosong/%05d.txt" % i, b"")
elif kind == "deep":
    nested(8, b"paling dalam")
elif kind == "copies":
    with zipfile.ZipFile(path + ".inner", "w", zipfile.ZIP_DEFLATED) as z:
        zeros(z, "nol.bin", 64)
    data = open(path + ".inner", "rb").read()
    for level in range(2):
        with zipfile.ZipFile(path + ".next", "w", zipfile.ZIP_DEFLATED) as z:
            for copy in range(16):
                z.writestr("salinan%02d.zip" % copy, data)
        data = open(path + ".next", "rb").read()
    open(path, "wb").write(data)
)";

struct BombCase {
    const char* kind;
    const char* reason;
};

class ArchiveBombs : public ::testing::TestWithParam<BombCase> {};

TEST_P(ArchiveBombs, FinishWithinTheLimitsAndAreReportedWithTheLimitTheyMet) {
    HostileScan scan;
    const auto script = scan.tmp.write("bombs.py", MakeBombs);
    const auto bomb = scan.tmp.makeFolder("made") + "/bom.zip";
    const std::string command =
        "python3 '" + script + "' " + GetParam().kind + " '" + bomb + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto scanned = scan.root + "/bom.zip";
    ASSERT_EQ(std::rename(bomb.c_str(), scanned.c_str()), 0);
    scan.tmp.write("scan/virus.txt", VirusContent);

    const auto outcome = scan.scan();

    EXPECT_THAT(outcome.rows, ::testing::ElementsAre(scan.root + "/virus.txt"));
    ASSERT_EQ(outcome.unreadable.size(), 1u) << ::testing::PrintToString(outcome.reasons);
    EXPECT_THAT(outcome.unreadable[0], ::testing::StartsWith(scanned));
    EXPECT_EQ(outcome.reasons.at(outcome.unreadable[0]), GetParam().reason);
    EXPECT_EQ(outcome.examined, "2");
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ArchiveBombs,
    ::testing::Values(BombCase{"ratio", "melebihi batas arsip (rasio pemadatan)"},
                      BombCase{"members", "melebihi batas arsip (jumlah anggota)"},
                      BombCase{"deep", "melebihi batas arsip (arsip di dalam arsip terlalu dalam)"},
                      BombCase{"copies", "melebihi batas arsip (rasio pemadatan)"}),
    [](const auto& shape) { return std::string(shape.param.kind); });

} // namespace
} // namespace trelin::hostile
