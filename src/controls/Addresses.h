#pragma once

// Where users get a newer release and a newer signature database. A distributor changes them
// here and nowhere else.
namespace trelin::app {

inline constexpr const char* DownloadPageAddress = "https://trelin-antivirus.example/unduh";
inline constexpr const char* UpdateSiteAddress = "https://trelin-antivirus.example/update";

} // namespace trelin::app
