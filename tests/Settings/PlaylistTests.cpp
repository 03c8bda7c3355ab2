// The playlist text's rules over real files: which lines survive, in which order, and what the
// result says.
#include "settings/Shared/Playlist.h"

#include "Support/TempDirectory.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// "@" in a case stands for the scratch directory's path.
std::string Expand(const std::string& text, const std::string& directory)
{
    // Building the output character by character means an inserted path is never scanned again.
    // With the directory C:\t, the text "@\a.ogg" becomes "C:\t\a.ogg".
    std::string out;
    for (char c : text)
        out += c == '@' ? directory : std::string(1, c);
    return out;
}

// One call of ParsePlaylist: its inputs, the list handed in and what must come back. The scratch
// path is known only at run time, so each path is written with "@" and expanded in the loop.
struct PlaylistCase
{
    const char* name;
    const char* directory;
    const char* text;
    // What the list holds before the call; parsing adds to it and does not clear it.
    std::vector<std::string> before;
    std::vector<std::string> expected;
    // In these cases the result is true exactly when the list ends up non-empty, even if its only
    // entry was there before.
    bool result;
};
} // namespace

TEST(PlaylistTest, KeepsTheLinesThatNameExistingFilesInTheirOrder)
{
    TempDirectory scratch;
    // "gone.ogg" is left out on purpose. "#hash.ogg" does exist, so its line can only be dropped
    // for its first character.
    for (const char* file : {"a.ogg", "b.mp3", "C.OGG", "#hash.ogg", "list.m3u"})
        scratch.Write(file, "x");
    CreateDirectoryA((scratch.Path() + "\\folder").c_str(), nullptr);

    const PlaylistCase cases[] = {
        {"comment and empty lines are skipped",
         "",
         "@\\a.ogg\n# comment\n\n@\\b.mp3\n",
         {},
         {"@\\a.ogg", "@\\b.mp3"},
         true},
        {"the last line needs no line end",
         "",
         "@\\a.ogg\n@\\b.mp3",
         {},
         {"@\\a.ogg", "@\\b.mp3"},
         true},
        {"a CR stays in its line, which then names nothing",
         "",
         "@\\a.ogg\r\n@\\b.mp3\r\n",
         {},
         {},
         false},
        {"missing files drop out, the order stays",
         "",
         "@\\b.mp3\n@\\gone.ogg\n@\\a.ogg\n",
         {},
         {"@\\b.mp3", "@\\a.ogg"},
         true},
        {"an empty text", "", "", {}, {}, false},
        {"only line ends", "", "\n\n\n", {}, {}, false},
        {"the directory joins the line when that names a file",
         "@\\",
         "a.ogg\nC.OGG\n",
         {},
         {"@\\a.ogg", "@\\C.OGG"},
         true},
        {"else the line alone counts", "@\\", "@\\b.mp3\n", {}, {"@\\b.mp3"}, true},
        {"a line that begins with # is skipped even when it names a file",
         "@\\",
         "#hash.ogg\n",
         {},
         {},
         false},
        {"a directory and a playlist file are entries like any other",
         "",
         "@\\folder\n@\\list.m3u\n",
         {},
         {"@\\folder", "@\\list.m3u"},
         true},
        {"kept entries follow what the list held",
         "",
         "@\\gone.ogg\n",
         {"earlier"},
         {"earlier"},
         true},
    };
    for (const PlaylistCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The parser changes the list in place, so it works on a copy of the constant case.
        std::vector<std::string> entries = c.before;
        const bool result = ParsePlaylist(entries, Expand(c.directory, scratch.Path()),
                                          Expand(c.text, scratch.Path()));
        std::vector<std::string> expected;
        for (const std::string& entry : c.expected)
            expected.push_back(Expand(entry, scratch.Path()));
        EXPECT_EQ(expected, entries);
        EXPECT_EQ(c.result, result);
    }
    // The folder was made directly and not through the scratch object, so the test takes it away
    // itself.
    RemoveDirectoryA((scratch.Path() + "\\folder").c_str());
}
