#include "platform/MemoryAdvice.h"

namespace trelin::platform {

// Large pages need a privilege an ordinary user lacks on Windows: ordinary pages serve.
void adviseLargePages(const void*, std::size_t) {}

} // namespace trelin::platform
