#pragma once

#include "view/AntivirusView.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::engine {

// A request to stop a scan: the Stop button or Ctrl-C sets it, and the walk sees it at its next
// file or folder and unwinds.
class StopToken {
public:
    void request() { m_requested.store(true, std::memory_order_relaxed); }
    bool requested() const { return m_requested.load(std::memory_order_relaxed); }
    // For the next scan.
    void clear() { m_requested.store(false, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_requested{false};
};

// What a scan came to.
struct ScanSummary {
    std::string folder;                // the first target, as it was given
    std::vector<std::string> targets;  // every folder and file, as given
    std::uint64_t counted = 0;         // files the counting pass met
    std::uint64_t examined = 0;        // files the scanning pass examined
    std::uint64_t found = 0;           // detections, one row each
    std::uint64_t membersExamined = 0; // members of archives, at every level
    std::uint64_t skipped = 0; // entries left out by the user's choice (ScanScope), each once
    std::vector<view::UnreadableEntry> unreadable; // what could not be looked into, in order
    std::uint64_t failedLookups = 0;               // checksums the database gave no answer for
    bool stopped = false; // exactly when the stop was requested before the end
    std::chrono::steady_clock::duration elapsed{};
};

// What a front end hears of a scan while it runs, on the scan's own thread and in the order of
// the walk. Every function has nothing to do by default.
class ScanObserver {
public:
    virtual ~ScanObserver() = default;

    // The counting pass is over: `files` files were met.
    virtual void counted(std::uint64_t /*files*/) {}
    // The entry `name` of `folder` (which ends with the separator, and holds
    // `folderCharacters` characters) is examined now.
    virtual void examining(std::string_view /*folder*/, std::size_t /*folderCharacters*/,
                           std::string_view /*name*/) {}
    // It is done: `examined` files of the `counted` the first pass met.
    virtual void examined(std::uint64_t /*examined*/, std::uint64_t /*counted*/) {}
    // A detector found it: its row. Programs running the file are stopped right after.
    virtual void detected(const view::DetectionRow& /*row*/) {}
    // A file or folder that could not be looked into.
    virtual void unreadable(const view::UnreadableEntry& /*entry*/) {}
    // A moment to serve the user (after every file and every folder's subfolders): the stop
    // request comes in here.
    virtual void yield() {}
};

} // namespace trelin::engine
