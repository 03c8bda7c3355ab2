// Formatting limits, the random float's range, the registry string helpers against a scratch
// key, the strings-file loader over a disk storage and the COM release.
#include "Utils/Utils.h"

#include "Support/TempDirectory.h"
#include "Utils/Log.h"
#include "Utils/Storage.h"

#include <cstdlib>
#include <regex>
#include <gtest/gtest.h>

namespace
{
// The first seed whose first rand() gives the wanted value.
unsigned SeedGiving(int wanted)
{
    // Testing a seed uses up the wanted value, so callers have to call srand again with the
    // result. If no seed in the range fits, the result is 0.
    for (unsigned seed = 0; seed < 10000000; ++seed)
    {
        srand(seed);
        if (rand() == wanted)
            return seed;
    }
    return 0;
}

// TearDown deletes this key with everything below it, so the tests must keep all their values here
// and nothing lasting may be stored under it.
const char kScratchKey[] = "Software\\CopperGlenTests\\SmallUtilities";

class RegistryTest : public ::testing::Test
{
protected:
    // Other tests may hold keys beside ours: the parent goes only when it is left empty.
    void TearDown() override
    {
        // RegDeleteTreeA also removes subkeys, while RegDeleteKeyA refuses a key that still has
        // some. That refusal is what protects the keys of other tests under the parent.
        RegDeleteTreeA(HKEY_CURRENT_USER, kScratchKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\CopperGlenTests");
    }

    // Stores raw bytes, so a test can make a value without a terminating NUL.
    void SetRaw(const char* name, DWORD type, const void* data, DWORD size)
    {
        HKEY key = nullptr;
        // Creates the key if it is not there yet. A failed ASSERT leaves only this helper, not the
        // test that called it.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kScratchKey, 0, nullptr, 0,
                                                 KEY_SET_VALUE, nullptr, &key, nullptr));
        // The size is stored as given and no NUL is added, which is what the tests of unterminated
        // values rely on.
        RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
};

// Has just the one method that ReleaseComPtr needs. Release counts its calls and returns that
// count, not the number of references left.
struct FakeInterface
{
    int releases = 0;
    unsigned long Release() { return static_cast<unsigned long>(++releases); }
};
} // namespace

// An output over the limit is not cut but replaced by an empty string: 4090 characters come back
// whole, 4091 come back as none.
TEST(FormatStringTest, KeepsOutputsUpToTheLimitAndEmptiesLongerOnes)
{
    struct Case
    {
        size_t length;
        size_t expected;
    } cases[] = {{4090, 4090}, {4091, 0}, {4095, 0}, {10000, 0}, {1, 1}};
    for (const Case& c : cases)
    {
        const std::string text(c.length, 'x');
        EXPECT_EQ(std::string(c.expected, 'x'), FormatString("%s", text.c_str())) << c.length;
    }
}

TEST(FormatStringTest, FormatsArgumentsAndTakesAFormatText)
{
    EXPECT_EQ("7: ab 2.50", FormatString("%d: %s %.2f", 7, "ab", 2.5));
    EXPECT_EQ("id 12", FormatString(std::string("id %u"), 12u));
    EXPECT_EQ("", FormatString(std::string()));
}

TEST(RandomFloatTest, ReachesBothEndsExactlyAndStaysInside)
{
    // 32767 is the largest value rand gives in the Microsoft runtime, so it has to map to the
    // upper end exactly, just as 0 maps to the lower end. Both ends belong to the range.
    srand(SeedGiving(32767));
    EXPECT_EQ(4.0f, RandomFloat(2.0f, 4.0f));
    srand(SeedGiving(0));
    EXPECT_EQ(2.0f, RandomFloat(2.0f, 4.0f));
    srand(12345);
    for (int i = 0; i < 100000; ++i)
    {
        const float value = RandomFloat(2.0f, 4.0f);
        ASSERT_TRUE(value >= 2.0f && value <= 4.0f) << value;
    }
}

TEST(IsWow64Test, A64BitProcessIsNotUnderWow64)
{
#if defined(_WIN64)
    // WOW64 runs 32-bit processes on 64-bit Windows. The answer for a 32-bit build depends on the
    // system, so only the 64-bit build has a fixed expectation.
    EXPECT_FALSE(IsWow64());
#endif
}

TEST_F(RegistryTest, RoundTripsATextInBothViews)
{
    for (bool view64 : {false, true})
    {
        // The two rounds write different texts, so a value left from the first round cannot
        // satisfy the second.
        const std::string text = view64 ? "C:\\Logs\\64" : "2: 17";
        ASSERT_EQ(S_OK, RegWriteString(HKEY_CURRENT_USER, kScratchKey, "Value", text, view64));
        std::string read = "old";
        EXPECT_EQ(S_OK, RegReadString(HKEY_CURRENT_USER, kScratchKey, "Value", read, view64));
        EXPECT_EQ(text, read);
    }
}

TEST_F(RegistryTest, WritesTheTerminatingNul)
{
    ASSERT_EQ(S_OK, RegWriteString(HKEY_CURRENT_USER, kScratchKey, "Value", "abc", false));
    DWORD type = 0, size = 0;
    // A null data pointer asks for type and size only. The three letters and the NUL make 4 bytes.
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueA(HKEY_CURRENT_USER, kScratchKey, "Value",
                                          RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(4u, size);
}

// The text ends at the first NUL or at the end of the stored bytes, whichever comes first: the six
// bytes "ab\0cd\0" read as "ab". A value without bytes counts as success but leaves the output as
// it was.
TEST_F(RegistryTest, CutsTheTextAtItsDataNotBeyond)
{
    struct Case
    {
        const char* name;
        // A std::string with an explicit length can hold the inner NUL; built from the literal
        // alone it would end after "ab".
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"NoNul", std::string("abc"), "abc"},
        {"InnerNul", std::string("ab\0cd\0", 6), "ab"},
        {"Empty", std::string(), "untouched"},
    };
    for (const Case& c : cases)
    {
        SetRaw(c.name, REG_SZ, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        std::string read = "untouched";
        EXPECT_EQ(S_OK, RegReadString(HKEY_CURRENT_USER, kScratchKey, c.name, read, false));
        EXPECT_EQ(c.expected, read) << c.name;
    }
}

// A value of the wrong type, a missing value and a missing key all give the same E_FAIL, and the
// caller's string keeps its old content, so a default can be set before the call.
TEST_F(RegistryTest, FailuresLeaveTheOutputAlone)
{
    const DWORD number = 5;
    SetRaw("Number", REG_DWORD, &number, sizeof(number));
    struct Case
    {
        const char* subKey;
        const char* value;
    } cases[] = {
        {kScratchKey, "Number"},
        {kScratchKey, "Absent"},
        {"Software\\CopperGlenTests\\NoSuchKey", "Value"},
    };
    for (const Case& c : cases)
    {
        std::string read = "kept";
        EXPECT_EQ(E_FAIL, RegReadString(HKEY_CURRENT_USER, c.subKey, c.value, read, true))
            << c.subKey << " " << c.value;
        EXPECT_EQ("kept", read);
    }
}

class LoadStringsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        disk.SetRootDirectory(dir.Path());
        // The loader reads through the global main storage, which is handed a pointer to this
        // fixture's disk. TearDown has to remove it before the member is destroyed.
        Storage::CMainStorage::GetInstance().AddStorage(&disk, true);
    }
    void TearDown() override { Storage::CMainStorage::GetInstance().RemoveStorage(&disk); }

    // What the loader logs while running the call.
    template <typename F> std::string LoggedBy(F call)
    {
        const size_t before = g_Log.GetText().size();
        call();
        return g_Log.GetText().substr(before);
    }

    // Declared before the disk so that it is destroyed after it: the directory outlives the
    // storage that has its root there.
    TempDirectory dir;
    Storage::CDiskStorage disk;
};

// A run of \r and \n in any mix counts as one break, so blank lines vanish. A run at the start or
// end still separates an empty string: "\r\nx\r\r\ry" gives "", "x", "y". Spaces and tabs stay.
TEST_F(LoadStringsFileTest, SplitsAtRunsOfLineBreaks)
{
    struct Case
    {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\n\r\nb\r\n", {"a", "b", ""}},
        {"a\nb", {"a", "b"}},
        {"\r\nx\r\r\ry", {"", "x", "y"}},
        {" a \t\r", {" a \t", ""}},
    };
    for (const Case& c : cases)
    {
        dir.Write("strings.txt", c.bytes);
        // The old entry has to disappear: a successful load replaces the list and does not append
        // to it.
        std::vector<std::string> lines = {"old"};
        LoadStringsFile("strings.txt", lines);
        EXPECT_EQ(c.lines, lines) << c.bytes;
    }
}

// Nothing is written to the temporary directory here, so the text has to come from another source
// of the main storage. The empty last entry stems from the final line break.
TEST_F(LoadStringsFileTest, ReadsThroughTheMainStorageResources)
{
    std::vector<std::string> lines;
    LoadStringsFile("FIXTURE.TXT", lines);
    EXPECT_EQ((std::vector<std::string>{"resource fixture", "second line", ""}), lines);
}

// A file that exists but is empty is handled like a missing one, with the same error and the
// caller's list unchanged.
TEST_F(LoadStringsFileTest, MissingOrEmptyFileIsLoggedAndKeepsTheLines)
{
    dir.Write("empty.txt", "");
    for (const char* name : {"empty.txt", "missing.txt"})
    {
        std::vector<std::string> lines = {"kept"};
        const std::string logged = LoggedBy([&] { LoadStringsFile(name, lines); });
        const std::string expected =
            std::string("Error: Failed to open strings file name \"") + name + "\".\n";
        EXPECT_NE(std::string::npos, logged.find(expected)) << logged;
        EXPECT_EQ(std::vector<std::string>{"kept"}, lines);
    }
}

TEST(ReleaseComPtrTest, ReleasesOnceAndEmptiesTheHolder)
{
    FakeInterface object;
    FakeInterface* holder = &object;
    ReleaseComPtr(holder);
    EXPECT_EQ(nullptr, holder);
    // The holder is null by now, so the second call must do nothing and the count stays at 1.
    ReleaseComPtr(holder);
    EXPECT_EQ(1, object.releases);
}

// Each name must match itself and refuse the other text. Several of the others are what the bare
// name would match as a pattern: "Car.01" would accept "Car101", and "a+b" would accept "aab".
TEST(EscapeRegex, NamesMatchOnlyThemselvesInsidePatterns)
{
    const struct
    {
        const char* name;
        const char* other;
    } cases[] = {
        {"Car.01", "Car101"}, {"Lamp(2)", "Lamp2"},         {"a+b", "aab"},
        {"[x]", "x"},         {"back\\slash", "backslash"}, {"^$|?*{}", ""},
    };
    for (const auto& c : cases)
    {
        const std::regex pattern("Scene\\." + EscapeRegex(c.name) + "\\..*");
        EXPECT_TRUE(std::regex_match("Scene." + std::string(c.name) + ".Value", pattern)) << c.name;
        EXPECT_FALSE(std::regex_match("Scene." + std::string(c.other) + ".Value", pattern))
            << c.name;
    }
}
