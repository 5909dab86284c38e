// libFuzzer entry of the digest_store target (fuzz/targets).

#include "FuzzTargets.h"

#include <cstdio>
#include <cstdlib>

// Passes each libFuzzer input to digestStoreTarget and turns a FuzzFailure into a message on
// stderr and an abort, which counts as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        trelin::fuzz::digestStoreTarget({data, size});
    } catch (const trelin::fuzz::FuzzFailure& failure) {
        std::fprintf(stderr, "fuzz target digest_store: %s\n", failure.what());
        std::abort();
    }
    return 0;
}
