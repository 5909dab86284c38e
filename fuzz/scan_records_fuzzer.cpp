// libFuzzer entry of the scan_records target (fuzz/targets).

#include "FuzzTargets.h"

#include <cstdio>
#include <cstdlib>

// Feeds libFuzzer's bytes to scanRecordsTarget; on a FuzzFailure the broken property is printed
// before the abort, so the crash log names it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        trelin::fuzz::scanRecordsTarget({data, size});
    } catch (const trelin::fuzz::FuzzFailure& failure) {
        std::fprintf(stderr, "fuzz target scan_records: %s\n", failure.what());
        std::abort();
    }
    return 0;
}
