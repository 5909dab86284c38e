#include "platform/ChildSession.h"

namespace trelin::platform {

// A program started on Windows gets no console signals of ours: there is nothing to leave.
void leaveParentSession() {}

} // namespace trelin::platform
