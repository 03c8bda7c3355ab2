// The settings tree: its paths, the ownership of sub-nodes, and its registry text written to and
// read from a scratch key.
#include "settings/Shared/Node.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace
{
// Each build tree has its own key, so the two test programs may run at the same time.
const std::string kScratchKey =
    std::string("Software\\CopperGlenTests\\Node") + (sizeof(void*) == 8 ? "64" : "32");

// Exists asks for one exact type, so all five are tried; an entry without a value counts as
// present too.
bool IsPresent(const Node& tree, const std::string& path)
{
    for (Node::ValueType type : {Node::SubNode, Node::Float, Node::Int, Node::String, Node::Empty})
    {
        if (tree.Exists(path, type))
            return true;
    }
    return false;
}

class NodeRegistryTest : public ::testing::Test
{
protected:
    // Other tests may hold keys beside ours: the parent goes only when it is left empty.
    void TearDown() override
    {
        // Deletes sub-keys such as Sub\Deeper as well. It has to come first, because RegDeleteKeyA
        // refuses a key that still has sub-keys.
        RegDeleteTreeA(HKEY_CURRENT_USER, kScratchKey.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\CopperGlenTests");
    }

    // Opens the key or creates it with its missing parents. subKey is empty or begins with a
    // backslash. The result is null on failure; otherwise the caller closes it.
    HKEY CreateKey(const std::string& subKey)
    {
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, (kScratchKey + subKey).c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr);
        return key;
    }

    // Stores raw bytes, so a test can make values without a NUL or of any registry type.
    void SetRaw(const char* name, const std::string& bytes, DWORD type = REG_SZ,
                const std::string& subKey = "")
    {
        HKEY key = CreateKey(subKey);
        ASSERT_NE(nullptr, key);
        RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()));
        RegCloseKey(key);
    }

    // Every value of the key as text. The system adds the NUL that the save leaves out of the
    // byte count (the byte after the text is one), so the texts are compared up to it.
    std::map<std::string, std::string> ValueTexts(const std::string& subKey = "")
    {
        std::map<std::string, std::string> values;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, (kScratchKey + subKey).c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return values;
        char name[256];
        std::vector<char> data(4096);
        for (DWORD index = 0;; ++index)
        {
            // Set anew in each round, because RegEnumValueA overwrites both lengths with those of
            // the value it read.
            DWORD nameLength = sizeof(name), size = static_cast<DWORD>(data.size()), type = 0;
            if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type,
                              reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
                break;
            EXPECT_EQ(static_cast<DWORD>(REG_SZ), type) << name;
            values[name] = std::string(data.data(), strnlen(data.data(), size));
        }
        RegCloseKey(key);
        return values;
    }
};
} // namespace

TEST(NodeTest, PathsCreateSubNodesOnTheWayAndEndAtAnEmptyTail)
{
    Node tree;
    // Asking is enough to create: A and B become sub-nodes and C an entry without a value.
    EXPECT_EQ(Node::Empty, tree.Get("A/B/C").GetType());
    tree.Get("X/") = 5;
    // The doubled slash goes through the entry with the empty name inside D.
    tree.Get("D//E") = 6;
    struct Case
    {
        const char* path;
        Node::ValueType type;
        bool exists;
    } cases[] = {
        {"A", Node::SubNode, true},   {"A/B", Node::SubNode, true}, {"A/B/", Node::SubNode, true},
        {"A/B/C", Node::Empty, true}, {"A/B/C", Node::Int, false},  {"X", Node::Int, true},
        {"D//", Node::SubNode, true}, {"D//E", Node::Int, true},    {"D/E", Node::Int, false},
        {"", Node::Empty, false},
    };
    // A trailing slash leaves an empty tail, so "A/B/" means B itself. "D//" has one slash more
    // and means the entry with the empty name below D, which is why E is not found at "D/E".
    for (const Case& c : cases)
        EXPECT_EQ(c.exists, tree.Exists(c.path, c.type)) << c.path << " " << c.type;
    EXPECT_EQ(5, tree.Get("X").GetInt());
}

TEST(NodeTest, APathThroughAValueThrowsAndExistsSaysNo)
{
    Node tree;
    tree.Get("A") = 3;
    // Get would need A to be a sub-node, and it does not replace the 3 to make it one. Exists
    // answers for the same path without throwing.
    EXPECT_THROW(tree.Get("A/B"), Node::KeyNotFound);
    EXPECT_FALSE(tree.Exists("A/B", Node::Int));
    EXPECT_EQ(3, tree.Get("A").GetInt());
}

TEST(NodeTest, AssignmentReplacesValueAndType)
{
    Node tree;
    Node::Value& entry = tree.Get("GammaControl");
    entry = "dark";
    // The number has to clear the old text, or "dark" would still be readable through text and
    // GetString.
    entry = 50;
    EXPECT_EQ(Node::Int, entry.GetType());
    EXPECT_EQ(50, entry.GetInt());
    EXPECT_EQ("", entry.text);
    EXPECT_EQ("", entry.GetString());
    EXPECT_TRUE(entry.GetBool());
    entry = 1.0f;
    // The getters do not convert: 1.0f is not zero, but it reads as false and as 0 because no
    // integer is stored.
    EXPECT_FALSE(entry.GetBool());
    EXPECT_EQ(0, entry.GetInt());
}

TEST(NodeTest, SubNodesAreOwnedByTheirEntries)
{
    Node tree;
    tree.Get("Monitor/Width") = 1024;
    Node copy = tree;
    // Copying is deep: the copy has its own Width, so the 640 does not reach the original's 1024.
    copy.Get("Monitor/Width") = 640;
    EXPECT_EQ(1024, tree.Get("Monitor/Width").GetInt());
    // Replacing the sub-node frees it; a copy that held it would otherwise dangle.
    tree.Get("Monitor") = 7;
    EXPECT_EQ(640, copy.Get("Monitor/Width").GetInt());
    EXPECT_EQ(7, tree.Get("Monitor").GetInt());
}

TEST(NodeTest, FallbackIsReadWhenTheFirstEntryIsEmpty)
{
    Node tree;
    tree.Get("ModeWidth") = 1024;
    // The call also creates ModeWidth1 as an empty entry, then hands back ModeWidth. Once
    // ModeWidth1 holds 800, it wins.
    EXPECT_EQ(1024, tree.GetWithFallback("ModeWidth1", "ModeWidth").GetInt());
    EXPECT_TRUE(tree.Exists("ModeWidth1", Node::Empty));
    tree.Get("ModeWidth1") = 800;
    EXPECT_EQ(800, tree.GetWithFallback("ModeWidth1", "ModeWidth").GetInt());
}

TEST_F(NodeRegistryTest, SaveWritesTypedTextsAndSkipsEmptyEntries)
{
    Node tree;
    tree.Get("GammaControl") = 50;
    tree.Get("Language") = "de";
    tree.Get("Ratio") = 0.25f;
    // An empty text is skipped like an entry without a value, so the "3: kept" already in the
    // registry survives the save.
    tree.Get("Note") = "";
    tree.Get("X");
    // Both entries are still empty, so the reference is the fallback's: 1024 lands in ModeWidth,
    // and ModeWidth1 is not written.
    tree.GetWithFallback("ModeWidth1", "ModeWidth") = 1024;
    tree.Get("Sub/Deeper/Depth") = -3;
    SetRaw("Note", "3: kept");
    ASSERT_TRUE(tree.SaveToRegistry(HKEY_CURRENT_USER, kScratchKey));

    // The digit gives the type: 1 for Float, 2 for Int, 3 for String. Floats have six decimals, so
    // 0.25 becomes "0.250000".
    const std::map<std::string, std::string> expected = {{"GammaControl", "2: 50"},
                                                         {"Language", "3: de"},
                                                         {"ModeWidth", "2: 1024"},
                                                         {"Note", "3: kept"},
                                                         {"Ratio", "1: 0.250000"}};
    EXPECT_EQ(expected, ValueTexts());
    const std::map<std::string, std::string> deeper = {{"Depth", "2: -3"}};
    EXPECT_EQ(deeper, ValueTexts("\\Sub\\Deeper"));
}

TEST_F(NodeRegistryTest, LoadRoundTripsATreeOverItsDefaults)
{
    Node saved;
    // Stored with six decimals as "0.123457", so the seventh digit is lost.
    saved.Get("Speed") = 0.1234567f;
    saved.Get("Language") = "  fr\tCA";
    saved.Get("Screen/Count") = 2;
    ASSERT_TRUE(saved.SaveToRegistry(HKEY_CURRENT_USER, kScratchKey));

    Node loaded;
    loaded.Get("Language") = 7;
    loaded.Get("Default") = "kept";
    // The registry holds Screen as a key, so this number gives way to a sub-node; Language
    // likewise changes from Int to String.
    loaded.Get("Screen") = 9;
    ASSERT_TRUE(loaded.LoadFromRegistry(HKEY_CURRENT_USER, kScratchKey));
    EXPECT_FLOAT_EQ(0.123457f, loaded.Get("Speed").GetFloat());
    // Leading white space and everything from the first tab on are lost.
    EXPECT_EQ("fr", loaded.Get("Language").GetString());
    EXPECT_EQ("kept", loaded.Get("Default").GetString());
    EXPECT_EQ(2, loaded.Get("Screen/Count").GetInt());
}

TEST_F(NodeRegistryTest, LoadReadsOnlyTypedTextsAndParsesThemAsScanned)
{
    struct Case
    {
        const char* name;
        // Numbers follow the prefix rules of C: 0x10 is 16 and 010 is 8. Text that is not a number
        // still gives an Int of 0. The blank after the colon is required: "2:5" is skipped, while
        // "3: " gives an empty String.
        std::string data;
        Node::Value expected; // Empty: skipped
        // The registry type does not decide: the REG_BINARY row is read because its bytes have the
        // form "2: 9".
        DWORD type;
    } cases[] = {
        {"Hex", "2: 0x10", 16, REG_SZ},
        {"Octal", "2: 010", 8, REG_SZ},
        {"Negative", "2: -5", -5, REG_SZ},
        {"NotANumber", "2: abc", 0, REG_SZ},
        {"Float", "1: 2.5", 2.5f, REG_SZ},
        {"Blanks", "3:    en", "en", REG_SZ},
        {"Tab", "3: a\tb", "a", REG_SZ},
        {"NoText", "3: ", "", REG_SZ},
        {"InnerNul",
         std::string("2: 12\0"
                     "3",
                     6),
         12, REG_SZ},
        {"Binary", "2: 9", 9, REG_BINARY},
        {"UnknownType", "4: x", Node::Value(), REG_SZ},
        {"Untyped", "abc", Node::Value(), REG_SZ},
        {"NoBlank", "2:5", Node::Value(), REG_SZ},
        {"TooLong", "3: " + std::string(2100, 'x'), Node::Value(), REG_SZ},
    };
    for (const Case& c : cases)
        SetRaw(c.name, c.data, c.type);

    Node tree;
    ASSERT_TRUE(tree.LoadFromRegistry(HKEY_CURRENT_USER, kScratchKey));
    for (const Case& c : cases)
    {
        // There must be no Get before this check, since it would create the very entry that has to
        // be absent.
        if (c.expected.GetType() == Node::Empty)
        {
            EXPECT_FALSE(IsPresent(tree, c.name)) << c.name;
            continue;
        }
        const Node::Value& value = tree.Get(c.name);
        EXPECT_EQ(c.expected.GetType(), value.GetType()) << c.name;
        EXPECT_EQ(c.expected.GetInt(), value.GetInt()) << c.name;
        EXPECT_EQ(c.expected.GetFloat(), value.GetFloat()) << c.name;
        EXPECT_EQ(c.expected.GetString(), value.GetString()) << c.name;
    }
}

TEST_F(NodeRegistryTest, SubKeysWithSlashesArePathsAndAConflictIsSkipped)
{
    // The registry separates keys by backslash only, so "P/Q" is the name of a single key. The
    // load takes that name as a tree path and creates P and Q.
    SetRaw("Value", "2: 1", REG_SZ, "\\P/Q");
    SetRaw("Value", "2: 2", REG_SZ, "\\Flat/Inner");
    Node tree;
    tree.Get("Flat") = 5;
    // Unlike a key named just like the entry, "Flat/Inner" leads through a value. The load passes
    // over it, keeps the 5 and still reports success.
    ASSERT_TRUE(tree.LoadFromRegistry(HKEY_CURRENT_USER, kScratchKey));
    EXPECT_EQ(1, tree.Get("P/Q/Value").GetInt());
    EXPECT_EQ(5, tree.Get("Flat").GetInt());
}

TEST_F(NodeRegistryTest, AMissingKeyLeavesTheTreeAsItWas)
{
    Node tree;
    tree.Get("Language") = "en";
    // A false result changes nothing: the default stays, and the missing key's name gets no entry.
    EXPECT_FALSE(tree.LoadFromRegistry(HKEY_CURRENT_USER, kScratchKey + "\\Missing"));
    EXPECT_EQ("en", tree.Get("Language").GetString());
    EXPECT_FALSE(IsPresent(tree, "Missing"));
}
