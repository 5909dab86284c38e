#pragma once

#include <cstdint>

namespace trelin::platform {

// Nanoseconds since 1970 on the clock the file systems take their change times from, read
// so that no file changed from this moment on can be given an earlier change time: the coarse
// clock the kernel stamps with (which lags the precise one by up to a tick), less one second,
// the coarsest granularity of the file systems whose identities are trusted (ext2 and ext3 with
// small inodes keep whole seconds). A file whose change time is not older than this, taken
// before its read, may change again without its stamp showing it.
std::int64_t changeTimeFloorNow();

} // namespace trelin::platform
