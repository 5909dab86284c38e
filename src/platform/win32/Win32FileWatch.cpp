#include "platform/FileWatch.h"

namespace trelin::platform {

// Windows reports no changes to a watch: the stamp is checked at every lookup.
void enableFileChangeSignals() {}

} // namespace trelin::platform
