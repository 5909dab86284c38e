/*
 * Gives a test a folder of its own and helpers to fill it and look into it. The constructor
 * creates the folder and keeps its canonical path, operator/ builds full paths below it, and the
 * writing helpers start from those. The destructor removes the tree unless the running test has
 * failed. Paths are held as UTF-8 strings and converted by nativePath and utf8Path where
 * std::filesystem is used.
 */
#include "support/TempDir.h"

#include "platform/NativeServices.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace trelin::testing {

// On POSIX a path is its bytes, whether or not they are valid UTF-8.
fs::path nativePath(std::string_view utf8) {
#ifdef _WIN32
    // A path made from char8_t is read as UTF-8; plain char would be read in the system's code
    // page on Windows.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return fs::path(std::string(utf8));
#endif
}

std::string utf8Path(const fs::path& path) {
#ifdef _WIN32
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

TempDir::TempDir(std::string_view parent) {
    const fs::path base = parent.empty() ? fs::temp_directory_path() : nativePath(parent);
    std::random_device seed;
    std::mt19937_64 random(seed());
    // create_directory returns false for a folder that already exists, so another name is drawn,
    // up to 100 times. Other errors throw from it. An empty m_path means no folder has been
    // settled on yet.
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
        const fs::path candidate = base / ("trelin-test-" + std::to_string(random() % 1000000000));
        if (fs::create_directory(candidate)) {
            // Absolute and without links, written as the system's own services write it.
            m_path = platform::NativeFileSystem().canonicalFolder(utf8Path(candidate)).value_or("");
        }
    }
    if (m_path.empty()) {
        throw std::runtime_error("cannot make a temporary folder under " + utf8Path(base));
    }
}

TempDir::~TempDir() {
    // There is no current test when the object is destroyed outside one; the folder is then
    // removed as after a passing test.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test != nullptr && test->result() != nullptr && test->result()->Failed()) {
        std::fprintf(stderr, "kept the test folder %s\n", m_path.c_str());
        return;
    }
    // Errors are collected here and dropped, since an exception leaving a destructor would end the
    // process.
    std::error_code ignored;
    // Folders a test made unreadable must be opened again before they can be removed.
    for (auto it = fs::recursive_directory_iterator(
             nativePath(m_path), fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Setting permissions follows links, so a link to a folder elsewhere is left out. The
        // rights are added before the iterator's next step, which is when it enters this folder.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(nativePath(m_path), ignored);
}

std::string TempDir::operator/(std::string_view relative) const {
    std::string full = m_path + platform::PathSeparator + std::string(relative);
    // Only the part after m_path is changed: with a backslash as separator, "a/b" becomes "a\b"
    // and the folder's own path stays as it was.
    std::replace(full.begin() + static_cast<std::ptrdiff_t>(m_path.size()), full.end(), '/',
                 platform::PathSeparator);
    return full;
}

std::string TempDir::write(std::string_view relative, std::string_view content) const {
    const std::string full = *this / relative;
    fs::create_directories(nativePath(full).parent_path());
    std::ofstream out(nativePath(full), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // A failed open shows up here as well, because the stream stays in its failed state through
    // the write.
    if (!out) {
        throw std::runtime_error("cannot write " + full);
    }
    return full;
}

std::string TempDir::makeFolder(std::string_view relative) const {
    const std::string full = *this / relative;
    fs::create_directories(nativePath(full));
    return full;
}

std::string TempDir::writeSparse(std::string_view relative, std::uint64_t length,
                                 std::string_view content) const {
    const std::string full = write(relative, content);
    // Growing fills with zeros: 4 bytes of content and a length of 1000 read back as those 4 and
    // 996 zeros. A length below the content's size cuts it.
    fs::resize_file(nativePath(full), length);
    return full;
}

std::string readFileBytes(const std::string& path) {
    std::ifstream in(nativePath(path), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened gives an empty list, and an error on the way ends the list
    // early; neither throws.
    for (fs::directory_iterator it(nativePath(folder), error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(utf8Path(it->path().filename()));
    }
    // Directory order is unspecified, so sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

bool pathExists(const std::string& path) {
    std::error_code ignored;
    // The link itself is looked at, so a dangling link exists. An error other than "not found"
    // also counts as existing.
    return fs::symlink_status(nativePath(path), ignored).type() != fs::file_type::not_found;
}

} // namespace trelin::testing
