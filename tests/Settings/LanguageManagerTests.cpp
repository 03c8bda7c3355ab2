// The localization against a small language file: start-up state, selection, lookup rules and
// code pages, failed loads, the file before the resource, and the dialog pass.
#include "settings/Shared/LanguageManager.h"

#include "Support/TempDirectory.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
// Resource IDs for the manager's second constructor argument: the first has to load, the other two
// stand beside 999 as loads that have to fail.
const int kFixture = 112;
const int kNotXml = 113;
const int kNoLanguages = 114;

// The log is shared by the whole process, so a test notes its size first and compares only what
// was appended after that.
std::string LogSince(size_t before)
{
    return g_Log.GetText().substr(before);
}

// Both quotes and the line end are part of the match, so a longer key that merely begins or ends
// with this one is not counted.
size_t CountUntranslatedLines(const std::string& log, const std::string& key)
{
    const std::string line = "Can't translate string \"" + key + "\"\n";
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++count;
    return count;
}

std::string WindowText(HWND window)
{
    char text[256] = {};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}
} // namespace

TEST(LanguageManagerTest, StartsWithEnglishAndTheFirstBlock)
{
    LanguageManager manager("", kFixture);
    EXPECT_EQ("en", manager.GetLanguageTag());
    EXPECT_EQ(1252u, manager.GetCodepage());
    // A miss returns the key as well, so the text alone would prove nothing; the unchanged log
    // shows that the key was found without a SetTextBlock call.
    const size_t before = g_Log.GetText().size();
    EXPECT_EQ("Only English", manager.Translate("Only English"));
    EXPECT_EQ("", LogSince(before));
}

TEST(LanguageManagerTest, SelectsOnlyExactTagsAndKeepsTheCurrentOtherwise)
{
    LanguageManager manager("", kFixture);
    // Tags are case-sensitive: "DE" and "dialog" are refused though "de" and "Dialog" exist, and a
    // refusal leaves the selection alone.
    EXPECT_FALSE(manager.SetLanguage("DE"));
    EXPECT_FALSE(manager.SetTextBlock("dialog"));
    EXPECT_EQ("en", manager.GetLanguageTag());
    ASSERT_TRUE(manager.SetLanguage("ru"));
    EXPECT_EQ(1251u, manager.GetCodepage());
    ASSERT_TRUE(manager.SetLanguage("xx"));
    EXPECT_EQ(0u, manager.GetCodepage());
}

TEST(LanguageManagerTest, LooksUpTheFirstVarInTheCurrentBlockAndLanguage)
{
    struct Case
    {
        const char* language;
        const char* block;
        std::string key;
        bool found;
        // On a miss this is the key itself. On a hit it is in the code page of the selected
        // language, so the "ru" row expects 1251 bytes.
        std::string text;
    } cases[] = {
        // The last String of the first Var counts; the second "Cancel" Var never does.
        {"de", "Dialog", "Cancel", true, "Abbruch"},
        {"de", "Renderer", "Cancel", true, "Renderer-Abbruch"},
        {"de", "Dialog", "Go to <a href=\"x\">site</a>", true, "Zur <a href=\"x\">Seite</a>"},
        {"de", "Dialog", "Two\nlines", true, "Zwei\nZeilen"},
        // Keys arrive in the ANSI code page (1252 in the test locale), the file is UTF-8.
        {"de", "Dialog", "S\xE9lection :", true, "Auswahl:"},
        {"de", "Dialog", "", true, ""},
        {"ru", "Dialog", "Cancel", true, "\xCE\xF2\xEC\xE5\xED\xE0"},
        {"en", "Dialog", "Cancel", false, "Cancel"},
        {"de", "Dialog", "Only English", false, "Only English"},
        {"de", "Renderer", "Only English", false, "Only English"},
        {"de", "Dialog", "100%s", false, "100%s"},
    };
    // One manager serves all rows and keeps its selection between them. Each row therefore sets
    // both language and block, and a refused selection stops the test.
    LanguageManager manager("", kFixture);
    for (const Case& c : cases)
    {
        ASSERT_TRUE(manager.SetLanguage(c.language));
        ASSERT_TRUE(manager.SetTextBlock(c.block));
        const size_t before = g_Log.GetText().size();
        std::string out;
        EXPECT_EQ(c.found, manager.Lookup(c.key, out)) << c.key;
        EXPECT_EQ(c.text, out) << c.key;
        EXPECT_EQ(c.text, manager.Translate(c.key)) << c.key;
        // One line for each of the two calls, and nothing for a found key.
        const std::string logged = LogSince(before);
        // For "100%s" Lookup logs one line and Translate another, which makes 2. The percent sign
        // has to reach the log unchanged for the search to match.
        EXPECT_EQ(c.found ? 0u : 2u, CountUntranslatedLines(logged, c.key)) << c.key;
        EXPECT_EQ(c.found, logged.empty()) << c.key;
    }
}

TEST(LanguageManagerTest, AFailedLoadLeavesAnEmptyManagerThatReturnsKeysSilently)
{
    for (int resource : {999, kNotXml, kNoLanguages})
    {
        LanguageManager manager("", resource);
        EXPECT_EQ("", manager.GetLanguageTag()) << resource;
        EXPECT_FALSE(manager.SetLanguage("en")) << resource;
        EXPECT_FALSE(manager.SetTextBlock("Dialog")) << resource;
        const size_t before = g_Log.GetText().size();
        EXPECT_EQ("Cancel", manager.Translate("Cancel")) << resource;
        // A loaded manager logs each miss; an empty one has to return the key without a line.
        EXPECT_EQ("", LogSince(before)) << resource;
    }
}

TEST(LanguageManagerTest, AReadableFileComesBeforeTheResource)
{
    TempDirectory directory;
    const std::string file = directory.Write(
        "Languages.xml", "<Root><Languages><Language Tag=\"en\" Codepage=\"1252\"/></Languages>"
                         "<TextBlock Tag=\"Dialog\"><Var Tag=\"Cancel\">"
                         "<String Lang=\"en\" Text=\"From the file\"/></Var></TextBlock></Root>");
    const std::string broken = directory.Write("Broken.xml", "<Root><Languages>");
    struct Case
    {
        std::string path;
        std::string text;
    } cases[] = {
        {file, "From the file"},
        {broken, "Abbruch"},
        {directory.Path() + "\\Missing.xml", "Abbruch"},
    };
    for (const Case& c : cases)
    {
        // No block is selected here, so "Cancel" is looked up in the first block of whichever
        // source was loaded.
        LanguageManager manager(c.path, kFixture);
        // The result may be false: the written file offers only "en", which stays selected and
        // gives "From the file". For the broken and the missing path the resource is loaded, "de"
        // is found and the text is "Abbruch".
        manager.SetLanguage("de");
        EXPECT_EQ(c.text, manager.Translate("Cancel")) << c.path;
    }
}

TEST(LanguageManagerTest, ADamagedFileIsLoggedByNameAndTheResourceIsUsed)
{
    TempDirectory directory;
    std::string deep;
    // The tags are never closed, yet the expected message is about depth: 100000 levels pass the
    // limit of 256 long before the text ends.
    for (int i = 0; i < 100000; ++i)
        deep += "<Root>";
    struct Case
    {
        std::string name;
        std::string text;
        std::string logged;
    } cases[] = {
        {"Broken.xml", "<Root>\n<Languages>\n<Language Tag=\"en\" Codepage='1252", "line 3"},
        {"Deep.xml", deep, "nests its elements deeper than 256 levels; it is not read.\n"},
        {"Bad.xml", "<Root><Languages></Root>", "is damaged at line 1"},
    };
    for (const Case& c : cases)
    {
        const std::string path = directory.Write(c.name, c.text);
        // Taken before the constructor, because loading and its messages happen there.
        const size_t before = g_Log.GetText().size();
        LanguageManager manager(path, kFixture);
        const std::string logged = LogSince(before);
        EXPECT_NE(std::string::npos, logged.find("Error: the language file \"" + path + "\" "))
            << logged;
        EXPECT_NE(std::string::npos, logged.find(c.logged)) << logged;
        manager.SetLanguage("de");
        EXPECT_EQ("Abbruch", manager.Translate("Cancel")) << c.name;
    }
}

TEST(LanguageManagerTest, AFileWithoutLanguagesIsLoggedAndLeavesTheManagerEmpty)
{
    TempDirectory directory;
    const std::string path =
        directory.Write("Other.xml", "<Root><TextBlock Tag=\"Dialog\"/></Root>");
    const size_t before = g_Log.GetText().size();
    // The fixture is offered too, but a file that parses is final: without languages it leaves the
    // manager empty instead of falling back as a damaged one does.
    LanguageManager manager(path, kFixture);
    EXPECT_NE(std::string::npos,
              LogSince(before).find("Error: the language file \"" + path +
                                    "\" has no Root, Languages and Language elements"))
        << LogSince(before);
    EXPECT_EQ("", manager.GetLanguageTag());
}

TEST(LanguageManagerTest, TranslatesADialogAndItsDirectChildren)
{
    HWND dialog = CreateWindowExA(0, "STATIC", "Cancel", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(nullptr, dialog);
    auto child = [](HWND parent, const char* text)
    {
        return CreateWindowExA(0, "STATIC", text, WS_CHILD, 0, 0, 50, 20, parent, nullptr, nullptr,
                               nullptr);
    };
    HWND lines = child(dialog, "Two\nlines");
    HWND number = child(dialog, "70%");
    HWND empty = child(dialog, "");
    // "Cancel" has a German text, so its unchanged caption shows that the pass stops at the direct
    // children.
    HWND grandchild = child(lines, "Cancel");

    LanguageManager manager("", kFixture);
    manager.SetLanguage("de");
    manager.TranslateDialog(dialog);
    EXPECT_EQ("Abbruch", WindowText(dialog));
    EXPECT_EQ("Zwei\nZeilen", WindowText(lines));
    EXPECT_EQ("70%", WindowText(number));
    EXPECT_EQ("", WindowText(empty));
    EXPECT_EQ("Cancel", WindowText(grandchild));
    DestroyWindow(dialog);
}

TEST(LanguageManagerTest, ConvertsBetweenTheAnsiCodePageAndUtf8)
{
    // The literals are split because a hex escape takes every hex digit that follows: in "\xE7ais"
    // the "a" would become part of the number. The one byte E7 turns into the two bytes C3 A7.
    EXPECT_EQ("Fran\xC3\xA7"
              "ais",
              AnsiToUtf8("Fran\xE7"
                         "ais"));
    EXPECT_EQ("Fran\xE7"
              "ais",
              Utf8ToCodepage("Fran\xC3\xA7"
                             "ais",
                             1252));
    EXPECT_EQ("\xC4\xE0", Utf8ToCodepage("\xD0\x94\xD0\xB0", 1251));
    EXPECT_EQ("", Utf8ToCodepage("", 1251));
}
