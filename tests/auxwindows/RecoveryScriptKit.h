#pragma once

#include "support/TempDir.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A FAT volume for the recovery script to work on: an image made with mkfs.vfat and filled with
// mtools, which the script reaches either through a loop mount (in a private mount namespace,
// where the machine allows it) or, failing that, through a tree that mirrors the image and a
// fatattr that reads and changes the image's attributes with mtools.
namespace trelin::auxwindows::testing {

enum class FatAccess { LoopMount, Mtools };
const char* nameOf(FatAccess access);

// How this machine lets the tests reach a FAT image; nothing when it cannot make one at all
// (then `why` says what is missing).
std::optional<FatAccess> fatAccess(std::string& why);

// The full path of a program on PATH or in the system folders; empty when there is none.
QString programPath(const QString& name);

// One entry of the volume: a path below its root, whether it is a folder, and the attribute
// changes mattrib makes to it after it is written ("+h +s").
struct FatEntry {
    std::string path;
    bool folder;
    std::string attributeChanges;
};

// Letters of the FAT attributes as mattrib shows them: A, S, H, R.
using AttributeMap = std::map<std::string, std::string>;

struct ScriptRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

class FatVolume {
public:
    FatVolume(const trelin::testing::TempDir& folder, FatAccess access,
              const std::vector<FatEntry>& entries);

    // The folder the script sees as the volume's mount point; its name holds a blank.
    const std::string& root() const { return m_root; }
    // The attributes of every entry below the root, read from the image.
    AttributeMap attributes() const;

    // Runs the recovery script as the program would start it (no terminal, standard input
    // from /dev/null) with the given arguments. Its environment holds HOME, the mount table in
    // FILERECOVER_MOUNTS and a notify-send that records what it is told; with
    // ScriptTools::WithoutFatattr its PATH has only the other tools the script needs.
    enum class ScriptTools { All, WithoutFatattr };
    ScriptRun runScript(const std::string& script, const std::string& mountTable,
                        const QStringList& arguments, ScriptTools tools = ScriptTools::All) const;

    // The folder the script takes as the user's home, where its log goes.
    std::string home() const { return m_folder / "home"; }
    std::string logText() const;
    // Every notification shown, as its title and body.
    std::vector<std::pair<std::string, std::string>> notifications() const;

private:
    const trelin::testing::TempDir& m_folder;
    FatAccess m_access;
    std::string m_image;
    std::string m_root;
    std::string m_stubs;
};

// The line of a mount table that names this mount point, with its blanks and backslashes
// escaped as the kernel writes them.
std::string mountLine(const std::string& device, const std::string& mountPoint,
                      const std::string& type, const std::string& options);

} // namespace trelin::auxwindows::testing
