/*
 * Makes small FAT images, runs a shell script on them and reads back what it did to the
 * attributes, the log and the notifications. fatAccess() first decides whether the image can be
 * mounted or has to be reached through mtools, and a FatVolume is then built for that choice. Its
 * constructor fills the image and writes the stub programs; runScript() puts the stubs ahead in
 * PATH and starts the script, after which attributes(), logText() and notifications() report the
 * results. Tool runs, apart from the attribute listing, go through runProgram(), with an
 * environment built from nothing.
 */
#include "RecoveryScriptKit.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trelin::auxwindows::testing {
namespace {

// Serves as the PATH of the child programs and as the second place programPath() searches. The
// sbin folders matter because an ordinary user's PATH often lacks them, while tools such as
// mkfs.vfat tend to be there.
const QString SystemPath =
    QStringLiteral("/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");

// fatattr for an image that is not mounted: the tree below $FAKE_FAT_ROOT stands for the image
// $FAKE_FAT_IMAGE, whose attributes mtools reads and changes. It lists an entry as fatattr
// does: the letters rhsvda67, a blank for each one not set, a blank and the name as given.
constexpr const char* FatattrOverMtools = R"sh(#!/bin/sh
changes=
while :; do
    case ${1-} in
    [-+]?*) changes="$changes $1"; shift ;;
    *) break ;;
    esac
done
status=0
for path in "$@"; do
    absolute=$(cd "$(dirname -- "$path")" && pwd -P)/$(basename -- "$path")
    target="::${absolute#"$FAKE_FAT_ROOT"}"
    if [ -n "$changes" ]; then
        set --
        for change in $changes; do
            sign=${change%"${change#?}"}
            letters=${change#?}
            while [ -n "$letters" ]; do
                set -- "$@" "$sign${letters%"${letters#?}"}"
                letters=${letters#?}
            done
        done
        mattrib -i "$FAKE_FAT_IMAGE" "$@" "$target" || status=1
    else
        line=$(mattrib -i "$FAKE_FAT_IMAGE" "$target") || { status=1; continue; }
        flag() {
            if [ "$(printf '%s' "$line" | cut -c"$1")" = "$2" ]; then printf '%s' "$3"; else printf ' '; fi
        }
        folder=' '
        if [ -d "$path" ]; then folder=d; fi
        printf '%s%s%s %s%s   %s\n' "$(flag 8 R r)" "$(flag 7 H h)" "$(flag 6 S s)" "$folder" \
            "$(flag 3 A a)" "$path"
    fi
done
exit $status
)sh";

// Adds two lines for each call, the first and the second argument; notifications() reads them back
// in pairs. Appending keeps the earlier calls of a run.
constexpr const char* RecordingNotifySend = R"sh(#!/bin/sh
printf '%s\n%s\n' "$1" "$2" >>"$NOTIFY_RECORD"
)sh";

// Mounts the image on the root in a mount namespace of its own, which nothing else sees and
// which ends with the script, runs the script with $SCRIPT_PATH as PATH, and unmounts.
constexpr const char* LoopMountRun = R"sh(image=$1; root=$2; shift 2
mount --make-rprivate / && mount -o loop "$image" "$root" || exit 99
PATH=$SCRIPT_PATH /bin/sh "$@"
status=$?
umount "$root"
exit $status
)sh";

ScriptRun runProgram(const QString& program, const QStringList& arguments,
                     const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    // A program that reads its input gets the end of file at once instead of waiting for someone
    // to type.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    ScriptRun run;
    // False when the program did not start, crashed or took longer than 120000 ms, which is two
    // minutes. The exit code means something only when this is true, so callers check both.
    run.finished = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

QProcessEnvironment toolEnvironment() {
    // Starts empty, so the children inherit nothing from the test's own environment, neither HOME
    // nor the language settings, and the results do not depend on who runs the tests.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), SystemPath);
    environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    return environment;
}

// Runs a tool that must succeed; a failure of the test otherwise.
void runTool(const QString& name, const QStringList& arguments) {
    // A tool that is not installed gives an empty path; the start then fails and is reported below
    // like any other failure.
    const ScriptRun run = runProgram(programPath(name), arguments, toolEnvironment());
    EXPECT_TRUE(run.finished && run.exitCode == 0)
        << name.toStdString() << " " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
        << run.errors.toStdString();
}

// The file is closed before it is used because Linux refuses to execute a file that is still open
// for writing. Without the execute permission the shell could not run it from PATH.
void writeProgram(const std::string& path, const char* text) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    ::chmod(path.c_str(), 0755);
}

// mtools writes paths inside the image given with -i after a double colon: a/b.txt becomes
// ::/a/b.txt.
QString fatPath(const std::string& path) {
    return QStringLiteral("::/") + QString::fromStdString(path);
}

// A file that cannot be opened reads as empty text, so a script that wrote no log looks the same
// as one that wrote an empty log.
std::string readText(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().toStdString();
}

} // namespace

const char* nameOf(FatAccess access) {
    return access == FatAccess::LoopMount ? "loop mount" : "mtools";
}

// Looks in the PATH of the test process first and then in SystemPath; the result is empty when
// neither has the program.
QString programPath(const QString& name) {
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty()) {
        path = QStandardPaths::findExecutable(name, SystemPath.split(QLatin1Char(':')));
    }
    return path;
}

std::optional<FatAccess> fatAccess(std::string& why) {
    // Worked out once per process, as the probe below makes and mounts an image. The reason in
    // `why` is set outside, so every caller gets it and not only the first.
    static const std::optional<FatAccess> access = []() -> std::optional<FatAccess> {
        for (const char* tool : {"mkfs.vfat", "mmd", "mcopy", "mattrib"}) {
            if (programPath(QString::fromLatin1(tool)).isEmpty()) {
                return std::nullopt;
            }
        }
        // Mounting needs root, and a mounted volume also needs the real fatattr, since the stub
        // works on an image only. Lacking one of these, mtools is used.
        if (::getuid() != 0 || programPath(QStringLiteral("unshare")).isEmpty() ||
            programPath(QStringLiteral("fatattr")).isEmpty()) {
            return FatAccess::Mtools;
        }
        // Being root is not enough, for instance in a container that forbids mounts, so a mount is
        // tried on an image of 1024 KiB.
        const trelin::testing::TempDir probe;
        const std::string image = probe / "probe.img";
        const std::string root = probe.makeFolder("root");
        runTool(QStringLiteral("mkfs.vfat"),
                {QStringLiteral("-C"), QString::fromStdString(image), QStringLiteral("1024")});
        // After -c and its text, "sh" becomes $0, the image $1 and the mount point $2. The mount
        // lives in a namespace of its own and is gone when the shell ends.
        const ScriptRun mounted = runProgram(
            programPath(QStringLiteral("unshare")),
            {QStringLiteral("-m"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
             QStringLiteral("mount --make-rprivate / && mount -o loop \"$1\" \"$2\" && "
                            "umount \"$2\""),
             QStringLiteral("sh"), QString::fromStdString(image), QString::fromStdString(root)},
            toolEnvironment());
        return mounted.finished && mounted.exitCode == 0 ? FatAccess::LoopMount : FatAccess::Mtools;
    }();
    if (!access) {
        why = "making a FAT image needs mkfs.vfat (dosfstools) and mtools; scripts/setup.sh "
              "installs them";
    }
    return access;
}

// The mount point has a blank in its name, so each run also tests quoting and the escapes in the
// mount table. The entries are handled in the given order, and a folder has to come before what
// lies in it because mmd and mcopy make no parent folders.
FatVolume::FatVolume(const trelin::testing::TempDir& folder, FatAccess access,
                     const std::vector<FatEntry>& entries)
    : m_folder(folder), m_access(access), m_image(folder / "volume.img"),
      m_root(folder.makeFolder("media/USB DISK")), m_stubs(folder.makeFolder("stubs")) {
    folder.makeFolder("home");
    const QString image = QString::fromStdString(m_image);
    runTool(QStringLiteral("mkfs.vfat"), {QStringLiteral("-C"), image, QStringLiteral("4096")});
    const QString content = QString::fromStdString(folder.write("content.txt", "isi file\n"));
    for (const auto& entry : entries) {
        if (entry.folder) {
            runTool(QStringLiteral("mmd"), {QStringLiteral("-i"), image, fatPath(entry.path)});
        } else {
            runTool(QStringLiteral("mcopy"),
                    {QStringLiteral("-i"), image, content, fatPath(entry.path)});
        }
        // Done after the entry exists, since mattrib changes only what is there. "+h +s" is split
        // at the blanks into two arguments, followed by the path.
        if (!entry.attributeChanges.empty()) {
            QStringList arguments = {QStringLiteral("-i"), image};
            arguments += QString::fromStdString(entry.attributeChanges)
                             .split(QLatin1Char(' '), Qt::SkipEmptyParts);
            arguments += fatPath(entry.path);
            runTool(QStringLiteral("mattrib"), arguments);
        }
        // Without a mount the script needs a real tree to walk. It gets folders and empty files of
        // the same names, while the attributes stay in the image, where the fatattr stub finds
        // them.
        if (access == FatAccess::Mtools) {
            const std::string relative = "media/USB DISK/" + entry.path;
            if (entry.folder) {
                folder.makeFolder(relative);
            } else {
                folder.write(relative, "");
            }
        }
    }
    writeProgram(m_stubs + "/notify-send", RecordingNotifySend);
    // Kept in a folder apart from the notify-send stub, so a run with limited tools can leave
    // fatattr out and still record notifications.
    if (access == FatAccess::Mtools) {
        folder.makeFolder("fatattr-stub");
        writeProgram(folder / "fatattr-stub/fatattr", FatattrOverMtools);
    }
}

// Reads the image itself and not the tree the script saw, so the result is the same for both kinds
// of access. Each line has the letters in columns and then the path: one with A and H before
// ::/a/b.txt gives "AH" under a/b.txt.
AttributeMap FatVolume::attributes() const {
    QProcess process;
    process.setProcessEnvironment(toolEnvironment());
    process.start(programPath(QStringLiteral("mattrib")),
                  {QStringLiteral("-i"), QString::fromStdString(m_image), QStringLiteral("-/"),
                   QStringLiteral("::/")});
    EXPECT_TRUE(process.waitForFinished(60000));
    AttributeMap attributes;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput())
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto at = line.indexOf(QStringLiteral("::/"));
        const QString path = line.mid(at + 3);
        // Skips lines that name no path in the image, where `at` is -1, and the root itself, which
        // leaves nothing after the prefix.
        if (at < 0 || path.isEmpty()) {
            continue;
        }
        attributes[path.toStdString()] = line.left(at).remove(QLatin1Char(' ')).toStdString();
    }
    return attributes;
}

ScriptRun FatVolume::runScript(const std::string& script, const std::string& mountTable,
                               const QStringList& arguments, ScriptTools tools) const {
    // The stubs come first, so the recording notify-send is found before one installed on the
    // system.
    QString scriptPath = QString::fromStdString(m_stubs) + QLatin1Char(':');
    if (tools == ScriptTools::All) {
        if (m_access == FatAccess::Mtools) {
            scriptPath += QString::fromStdString(m_folder / "fatattr-stub") + QLatin1Char(':');
        }
        scriptPath += SystemPath;
    } else {
        // The tools the script needs besides fatattr, and nothing else.
        const std::string only = m_folder.makeFolder("only-tools");
        // Linked one by one into a folder that then ends the PATH, so fatattr is not found even
        // where it is installed. The shell is not needed here because it is started by its full
        // path.
        for (const char* tool : {"id", "sed", "date", "find"}) {
            const QString target = programPath(QString::fromLatin1(tool));
            EXPECT_FALSE(target.isEmpty()) << tool;
            ::symlink(target.toStdString().c_str(), (only + "/" + tool).c_str());
        }
        scriptPath += QString::fromStdString(only);
    }

    QProcessEnvironment environment = toolEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home()));
    environment.insert(QStringLiteral("FILERECOVER_MOUNTS"),
                       QString::fromStdString(m_folder.write("mounts", mountTable)));
    environment.insert(QStringLiteral("NOTIFY_RECORD"),
                       QString::fromStdString(m_folder / "notifications"));
    // Nothing is mounted, so the script runs directly. The stub cuts the root off an absolute path
    // to get the path in the image: root/a/b becomes ::/a/b.
    if (m_access == FatAccess::Mtools) {
        environment.insert(QStringLiteral("FAKE_FAT_ROOT"), QString::fromStdString(m_root));
        environment.insert(QStringLiteral("FAKE_FAT_IMAGE"), QString::fromStdString(m_image));
        environment.insert(QStringLiteral("PATH"), scriptPath);
        return runProgram(QStringLiteral("/bin/sh"),
                          QStringList{QString::fromStdString(script)} + arguments, environment);
    }
    // Passed under another name because mount and umount around the script need the system PATH;
    // the wrapper sets PATH for the script alone. It exits with the script's own status, or with
    // 99 when the mount failed.
    environment.insert(QStringLiteral("SCRIPT_PATH"), scriptPath);
    return runProgram(programPath(QStringLiteral("unshare")),
                      QStringList{QStringLiteral("-m"), QStringLiteral("/bin/sh"),
                                  QStringLiteral("-c"), QString::fromLatin1(LoopMountRun),
                                  QStringLiteral("sh"), QString::fromStdString(m_image),
                                  QString::fromStdString(m_root), QString::fromStdString(script)} +
                          arguments,
                      environment);
}

std::string FatVolume::logText() const {
    return readText(home() + "/Trelin-FileRecover.log");
}

std::vector<std::pair<std::string, std::string>> FatVolume::notifications() const {
    const QStringList lines =
        QString::fromStdString(readText(m_folder / "notifications")).split(QLatin1Char('\n'));
    std::vector<std::pair<std::string, std::string>> shown;
    // "A\nB\n" splits into A, B and an empty text, 3 parts, so the loop takes one pair and stops.
    // A missing file gives a single empty part and no pair. Each argument has to be one line, as a
    // line break inside it would shift the pairs after it.
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        shown.emplace_back(lines[i].toStdString(), lines[i + 1].toStdString());
    }
    return shown;
}

// Builds a line in the form of /proc/mounts, where blanks separate the fields and special
// characters in the mount point are written in octal: /media/USB DISK becomes /media/USB\040DISK.
// The backslash is escaped as well, so that one in a name is not taken for the start of an escape.
// The other fields go in unchanged and must hold no blanks.
std::string mountLine(const std::string& device, const std::string& mountPoint,
                      const std::string& type, const std::string& options) {
    std::string escaped;
    for (const char c : mountPoint) {
        switch (c) {
        case ' ':
            escaped += "\\040";
            break;
        case '\t':
            escaped += "\\011";
            break;
        case '\n':
            escaped += "\\012";
            break;
        case '\\':
            escaped += "\\134";
            break;
        default:
            escaped += c;
        }
    }
    return device + " " + escaped + " " + type + " " + options + " 0 0\n";
}

} // namespace trelin::auxwindows::testing
