#pragma once

#include <string>

namespace trelin::testing {

// The standard antivirus test file: harmless, and found by the database's EICAR-Test-File entry.
inline const std::string Eicar =
    "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

} // namespace trelin::testing
