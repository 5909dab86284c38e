#pragma once

namespace trelin::platform {

// A view into the middle of the operations that must survive being cut off at any moment (a
// crash, a kill, a power cut): each passes its steps by name, and a test that sets a probe can
// end the process at any one of them to see what that moment leaves behind. The programs set
// none, and then passing a step costs one load.
using StepProbe = void (*)(const char* step);

// Sets the probe (nothing: none); returns the one before.
StepProbe setStepProbe(StepProbe probe);

// Tells the probe, if any, that the step `step` is done.
void passStep(const char* step);

} // namespace trelin::platform
