#pragma once

// Where users get a newer release and a newer signature database. A distributor changes them
// here and nowhere else.
namespace trelin::view {

inline constexpr const char* DownloadPageAddress = "https://trelin.example/unduh";
inline constexpr const char* UpdateSiteAddress = "https://trelin.example/update";

} // namespace trelin::view
