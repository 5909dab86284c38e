// Path helpers and the quarantine folder.

#include "platform/Paths.h"

#include "platform/DataFolders.h"
#include "platform/QuarantineFolder.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace fs = std::filesystem;
using trelin::platform::isSameOrBelow;
using trelin::platform::lastComponent;
using trelin::platform::withoutTrailingSeparators;
using trelin::platform::withTrailingSeparator;
using trelin::testing::TempDir;

namespace {

#ifdef _WIN32

// Checks the path helpers against tables of literal paths, and the program's folders against
// values set in the environment. Only one of two sets is compiled: on Windows both kinds of slash,
// drives, shares and letter case matter, while elsewhere only the forward slash separates. Tests
// that depend on an environment variable set it through an object whose destructor puts the old
// value back, so no case affects the next. The quarantine test outside Windows also makes real
// folders and links, because the result depends on them.
TEST(WithTrailingSeparator, EndsAFolderWithExactlyTheOneBackslashItNeeds) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\h", "C:\\h\\"},
        {"C:\\h\\", "C:\\h\\"},
        {"C:\\", "C:\\"},
        {"relative", "relative\\"},
    };
    for (const auto& [folder, expected] : cases) {
        EXPECT_EQ(withTrailingSeparator(folder), expected) << folder;
    }
}

TEST(WithoutTrailingSeparators, DropsEveryBackslashOrSlashAtTheEndButTheFirstCharacter) {
    // Any mix of the two separators at the end goes in one run. Only the first character is kept,
    // so a lone backslash stays but `C:\` becomes `C:`; a caller that wants the drive's root has
    // to put the backslash back.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\h", "C:\\h"},
        {"C:\\h\\", "C:\\h"},
        {"C:\\h\\/\\", "C:\\h"},
        {"C:\\h/", "C:\\h"},
        {"C:\\", "C:"},
        {"\\", "\\"},
        {"", ""},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(withoutTrailingSeparators(path), expected) << path;
    }
}

TEST(LastComponent, IsWhatFollowsTheLastBackslashOrSlash) {
    // The later of the two separators counts, whichever kind it is. A path that ends in one has an
    // empty last component, not the name of the folder.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\h\\a\\virus.exe", "virus.exe"},
        {"C:\\h/a/virus.exe", "virus.exe"},
        {"virus.exe", "virus.exe"},
        {"C:\\h\\a\\", ""},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(lastComponent(path), expected) << path;
    }
}

TEST(IsSameOrBelow, ComparesAtAFolderBoundaryWithoutLetterCase) {
    struct Case {
        const char* path;
        const char* folder;
        bool below;
    };
    // A shared beginning is not enough: `Karantina2` starts with `Karantina`, but the next
    // character is no separator. A folder counts as below itself, a separator at the end of either
    // side changes nothing, and an empty folder contains nothing.
    const Case cases[] = {
        {"C:\\Karantina\\x", "C:\\Karantina", true},
        {"C:\\Karantina\\a\\b\\x", "C:\\Karantina", true},
        {"C:\\Karantina", "C:\\Karantina", true},
        {"C:\\Karantina\\", "C:\\Karantina", true},
        {"C:\\Karantina\\x", "C:\\Karantina\\", true},
        {"c:\\karantina\\x", "C:\\Karantina", true},
        {"C:\\KARANTINA\\x", "C:\\Karantina", true},
        {"C:\\Karantina/x", "C:\\Karantina", true},
        {"C:\\Karantina2\\x", "C:\\Karantina", false},
        {"c:\\karantina2\\", "C:\\Karantina", false},
        {"C:\\Karantin", "C:\\Karantina", false},
        {"D:\\Karantina\\x", "C:\\Karantina", false},
        {"C:\\anything", "C:\\", true},
        {"C:\\Karantina\\x", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSameOrBelow(c.path, c.folder), c.below)
            << '"' << c.path << "\" below \"" << c.folder << '"';
    }
}

TEST(RootLength, IsTheDriveTheShareOrTheRoot) {
    // The root includes the separator after it when there is one: two backslashes, `server`, a
    // backslash and `share` make 14, and the next backslash makes 15. `C:x` has no separator after
    // the colon, so it has no root.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"C:\\x\\y", 3},
        {"C:/x", 3},
        {"\\\\server\\share\\x", 15},
        {"\\\\server\\share", 14},
        {"\\x", 1},
        {"x\\y", 0},
        {"C:x", 0},
        {"", 0},
    };
    for (const auto& [path, length] : cases) {
        EXPECT_EQ(trelin::platform::rootLength(path), length) << path;
    }
}

TEST(QuarantineFolder, IsKarantinaOnDriveC) {
    EXPECT_EQ(trelin::platform::quarantineFolder(), "C:\\Karantina");
}

#else

TEST(WithTrailingSeparator, EndsAFolderWithExactlyTheOneSeparatorItNeeds) {
    // A folder that already ends in the separator comes back as it is, so the root stays a single
    // slash.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/h", "/h/"},
        {"/h/", "/h/"},
        {"/", "/"},
        {"relative", "relative/"},
        {"/h/Karantina", "/h/Karantina/"},
    };
    for (const auto& [folder, expected] : cases) {
        EXPECT_EQ(withTrailingSeparator(folder), expected) << folder;
    }
}

TEST(WithoutTrailingSeparators, DropsEverySeparatorAtTheEndButTheFirstCharacter) {
    // The first character is never dropped, which keeps `/` and `//` from turning into an empty,
    // relative path.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/h", "/h"},
        {"/h/", "/h"},
        {"/h///", "/h"},
        {"/", "/"},
        {"//", "/"},
        {"relative/", "relative"},
        {"/h/a\\", "/h/a\\"}, // a backslash is part of a name here
        {"", ""},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(withoutTrailingSeparators(path), expected) << path;
    }
}

TEST(LastComponent, IsWhatFollowsTheLastSeparator) {
    // A path ending in a slash, the root included, has an empty last component, so a caller cannot
    // count on getting a name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/h/a/virus.exe", "virus.exe"},
        {"virus.exe", "virus.exe"},
        {"/h/.hidden", ".hidden"},
        {"/h/a/", ""},
        {"/", ""},
        {"/h/a b\\c", "a b\\c"}, // a backslash is part of a name here
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(lastComponent(path), expected) << path;
    }
}

TEST(IsSameOrBelow, ComparesAtAFolderBoundary) {
    struct Case {
        const char* path;
        const char* folder;
        bool below;
    };
    // After the shared beginning the path must end or go on with a slash, which keeps `Karantina2`
    // out of `Karantina`. Slashes at the end of either side do not count, the root contains every
    // absolute path here, and an empty folder contains nothing.
    const Case cases[] = {
        {"/h/Karantina/x", "/h/Karantina", true},
        {"/h/Karantina/a/b/x", "/h/Karantina", true},
        {"/h/Karantina", "/h/Karantina", true},
        {"/h/Karantina/", "/h/Karantina", true},
        {"/h/Karantina/x", "/h/Karantina/", true},
        {"/h/Karantina", "/h/Karantina/", true},
        {"/h/Karantina2/x", "/h/Karantina", false},
        {"/h/Karantina2/", "/h/Karantina", false},
        {"/h/Karantina2", "/h/Karantina/", false},
        {"/h/Karantin", "/h/Karantina", false},
        {"/h", "/h/Karantina", false},
        {"/h/karantina/x", "/h/Karantina", false}, // letter case counts on Linux
        {"/anything/at/all", "/", true},
        {"/h/Karantina/x", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSameOrBelow(c.path, c.folder), c.below)
            << '"' << c.path << "\" below \"" << c.folder << '"';
    }
}

// Sets $HOME for one test and puts the old value back afterwards.
class HomeVariable {
public:
    // The old value is copied into a string before the variable is changed, because setenv may
    // make the pointer from getenv invalid.
    explicit HomeVariable(const std::string& value) {
        if (const char* old = std::getenv("HOME")) {
            m_previous = old;
        }
        ::setenv("HOME", value.c_str(), 1);
    }
    // A copy would put the old value back a second time, perhaps in the middle of another case, so
    // copying is ruled out.
    HomeVariable(const HomeVariable&) = delete;
    HomeVariable& operator=(const HomeVariable&) = delete;
    ~HomeVariable() {
        if (m_previous) {
            ::setenv("HOME", m_previous->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }

private:
    // Without a value when HOME was not set at all. That differs from an empty HOME, and the
    // destructor restores each as it was.
    std::optional<std::string> m_previous;
};

TEST(RootLength, IsTheOneSlashAtTheStart) {
    // Only the first slash counts, even when two stand at the start. A drive letter is an ordinary
    // name here, so `C:\x` has no root.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"/x/y", 1}, {"/", 1}, {"//x/y", 1}, {"x/y", 0}, {"C:\\x", 0}, {"", 0},
    };
    for (const auto& [path, length] : cases) {
        EXPECT_EQ(trelin::platform::rootLength(path), length) << path;
    }
}

TEST(QuarantineFolder, IsKarantinaInTheHomeFolderWrittenWithoutLinks) {
    TempDir dir;
    dir.makeFolder("home");
    dir.makeFolder("withfolder/Karantina");
    // The relative target is resolved from the folder that holds the link, so it leads to the
    // `home` made above.
    fs::create_directory_symlink("home", dir / "homelink");
    const std::string expected = dir / "home/Karantina";

    // The first four ways of writing HOME lead to one folder and must give one result, though no
    // `Karantina` exists there yet. The last case has that folder already, and the answer follows
    // the same rule.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir / "home", expected},
        {dir / "home/", expected},
        {dir / "homelink", expected},
        {dir / "homelink/", expected},
        {dir / "withfolder", dir / "withfolder/Karantina"},
    };
    for (const auto& [home, quarantine] : cases) {
        // Lives for one turn of the loop, so HOME is back to its old value before the next case
        // sets it.
        HomeVariable variable(home);
        EXPECT_EQ(trelin::platform::quarantineFolder(), quarantine) << "HOME=" << home;
    }
}

#endif

#ifndef _WIN32

TEST(DataFolders, AreTheProgramFolderThenTheInstalledDataFolderBesideItsBin) {
    // The order is part of the result: the program's own folder comes first, then `share/trelin`
    // next to `bin`. The second is worked out from the program's place, so a moved tree keeps its
    // own data.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"/usr/bin", {"/usr/bin", "/usr/share/trelin"}},
        {"/opt/trelin/bin", {"/opt/trelin/bin", "/opt/trelin/share/trelin"}},
        {"/home/u/moved tree/bin", {"/home/u/moved tree/bin", "/home/u/moved tree/share/trelin"}},
    };
    for (const auto& [program, folders] : cases) {
        EXPECT_EQ(trelin::platform::dataFolders(program), folders) << program;
    }
}

// Sets or unsets an environment variable for one case and puts the old value back afterwards.
class Variable {
public:
    // No value removes the variable, while an empty string sets it to nothing; the tests below
    // need both. The old value is copied before the change, as setenv may invalidate what getenv
    // returned.
    Variable(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_previous = old;
        }
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;
    ~Variable() {
        if (m_previous) {
            ::setenv(m_name, m_previous->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    // Only the pointer is kept, so the name has to outlive the object; the string literals used
    // here do.
    const char* m_name;
    std::optional<std::string> m_previous;
};

TEST(UserFolders, AreTrelinInTheirXdgVariableOrInTheirPlaceInTheHome) {
    struct Folder {
        const char* variable;
        // A pointer to the function under test, so that both folders run through the same cases.
        std::string (*folder)();
        std::string inHome;
    };
    const Folder folders[] = {
        {"XDG_DATA_HOME", trelin::platform::userDataFolder, "/home/pengguna/.local/share/trelin"},
        {"XDG_CACHE_HOME", trelin::platform::userCacheFolder, "/home/pengguna/.cache/trelin"},
    };
    struct Case {
        std::optional<std::string> value;
        std::optional<std::string> expected; // nothing: the folder in the home
    };
    // An absolute value is used, and a slash at its end is not doubled. An unset, empty or
    // relative one is passed over, so that XDG_CACHE_HOME=relative/data gives
    // /home/pengguna/.cache/trelin.
    const Case cases[] = {
        {"/srv/data", "/srv/data/trelin"}, {"/srv/data/", "/srv/data/trelin"},
        {std::nullopt, std::nullopt},      {"", std::nullopt},
        {"relative/data", std::nullopt},
    };
    // Set once for all cases, since the fallback is built from HOME; the inner variable changes
    // with each case and is restored first.
    const Variable home("HOME", "/home/pengguna");
    for (const auto& folder : folders) {
        for (const auto& c : cases) {
            const Variable variable(folder.variable, c.value);
            EXPECT_EQ(folder.folder(), c.expected.value_or(folder.inHome))
                << folder.variable << "=" << c.value.value_or("(unset)");
        }
    }
}

#endif

} // namespace
