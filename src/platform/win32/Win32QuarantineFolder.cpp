/*
 * Names the fixed absolute path of the quarantine folder.
 */
#include "platform/QuarantineFolder.h"

namespace trelin::platform {

std::string quarantineFolder() {
    return "C:\\Karantina";
}

} // namespace trelin::platform
