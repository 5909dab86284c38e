// The temporary files of the changes: each named for this process, so two copies of the
// program never write one, and a file replaced through one, written and flushed before it takes
// the name, so the file holds its old content or the new one whole whenever the program stops.

#include "platform/win32/Win32TemporaryFile.h"

#include "platform/CopyMove.h"
#include "platform/Paths.h"
#include "platform/win32/Win32Handle.h"
#include "platform/win32/Win32Paths.h"

#include <algorithm>

namespace trelin::platform {
namespace {

// Gives a file new content through a temporary file of its folder, flushed, then moved over it
// by the system, which flushes the move too (MOVEFILE_WRITE_THROUGH).
class Win32ReplaceSteps final : public ReplaceSteps {
public:
    Win32ReplaceSteps(const std::string& folder, const std::string& name, std::string_view content)
        : m_folder(withTrailingSeparator(folder)), m_name(name), m_content(content) {}
    Win32ReplaceSteps(const Win32ReplaceSteps&) = delete;
    Win32ReplaceSteps& operator=(const Win32ReplaceSteps&) = delete;
    ~Win32ReplaceSteps() override { discardTemporary(); }

    bool createTemporary() override {
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_temporary = win32Path(m_folder + temporaryName()).value_or(std::wstring());
            if (m_temporary.empty()) {
                return false;
            }
            m_file = Handle(CreateFileW(m_temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
            if (m_file.valid()) {
                return true;
            }
            const DWORD error = GetLastError();
            m_temporary.clear();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                return false;
            }
        }
        return false;
    }
    bool fillTemporary() override {
        std::string_view rest = m_content;
        while (!rest.empty()) {
            const auto piece = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1U << 30));
            DWORD written = 0;
            if (!WriteFile(m_file.get(), rest.data(), piece, &written, nullptr) || written == 0) {
                return false;
            }
            rest.remove_prefix(written);
        }
        return true;
    }
    bool flushTemporary() override { return FlushFileBuffers(m_file.get()) != 0; }
    bool replaceWithTemporary() override {
        m_file.close();
        const auto destination = win32Path(m_folder + m_name);
        if (!destination || destination->empty() ||
            !MoveFileExW(m_temporary.c_str(), destination->c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return false;
        }
        m_temporary.clear();
        return true;
    }
    // The move was written through.
    bool flushFolder() override { return true; }
    void discardTemporary() override {
        m_file.close();
        if (!m_temporary.empty()) {
            DeleteFileW(m_temporary.c_str());
            m_temporary.clear();
        }
    }

private:
    std::string m_folder;
    std::string m_name;
    std::string_view m_content;
    std::wstring m_temporary; // "" when there is none
    Handle m_file;
};

} // namespace

std::string temporaryName() {
    static unsigned made = 0;
    return ".trelin-move-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(made++) +
           ".tmp";
}

bool replaceThroughTemporaryFile(const std::string& folder, const std::string& name,
                                 std::string_view content) {
    Win32ReplaceSteps steps(folder, name, content);
    return replaceThroughTemporary(steps);
}

} // namespace trelin::platform
