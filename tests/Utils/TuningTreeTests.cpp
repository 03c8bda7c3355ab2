// The tuning tree: insertion order, overwriting, type rules, value texts, line counting,
// line items and the line of a path.
#include "Utils/TuningTree.h"

#include <gtest/gtest.h>
#include <climits>

namespace
{
typedef TuningControl::CBranch CBranch;
typedef TuningControl::CLeaf CLeaf;
typedef TuningControl::CParameterInfo CParameterInfo;
typedef std::vector<std::string> Parts;

// The defaults describe a plain float, so a test names only the settings it is about.
CParameterInfo Info(int type = CParameterInfo::kFloat, int step = 0, int precision = -5)
{
    CParameterInfo info;
    info.type = type;
    info.stepExponent = step;
    info.precision = precision;
    return info;
}

CParameterInfo EnumInfo()
{
    CParameterInfo info;
    info.enumEntries = {{"A", 0}, {"B", 1}, {"C", 2}};
    return info;
}

std::string TextOf(const CParameterInfo& info, float value)
{
    CLeaf leaf;
    // Assign ties the values to the leaf's own info, which GetText then reads, so the text must be
    // taken while the leaf is alive.
    leaf.Assign(info, {value});
    return leaf.values[0].GetText();
}

class TuningTreeTest : public ::testing::Test
{
protected:
    // The root flag keeps this branch visible even when nothing below it is.
    TuningTreeTest() { root.isRoot = true; }

    void Insert(const Parts& parts, const CParameterInfo& info = CParameterInfo(),
                const std::vector<float>& values = {1})
    {
        root.SetParameter(parts, info, values);
    }

    // Paths of all lines below the root, as the display would list them.
    std::vector<std::string> LinePaths()
    {
        std::vector<std::string> paths;
        // Starts at 1 to leave out the root. While the root is closed it is the only line, and the
        // list stays empty.
        for (int i = 1; i < root.CountVisibleLines(); ++i)
            paths.push_back(root.GetLineItem(i, "").path);
        return paths;
    }

    CBranch root;
};
} // namespace

TEST_F(TuningTreeTest, SubBranchesComeBeforeLeavesInInsertionOrder)
{
    Insert({"A", "B", "c"});
    Insert({"A", "d"});
    Insert({"A", "B", "e"});
    root.SetExpanded(true);
    // Opens A as well as B; with A closed, none of the lines below it would be counted.
    root.ExpandPath({"A", "B"});
    // A.d was inserted before A.B.e yet comes last, because the whole sub-branch B is listed
    // before A's own leaves.
    EXPECT_EQ((std::vector<std::string>{"A", "A.B", "A.B.c", "A.B.e", "A.d"}), LinePaths());
    EXPECT_EQ(1u, root.branches.size());
    // A line that stands for a branch has no value, which the index -1 expresses.
    EXPECT_EQ(-1, root.GetLineItem(2, "").valueIndex);
    // The last line is 5; one past it gives an item without a node.
    EXPECT_EQ(nullptr, root.GetLineItem(6, "").node);
}

TEST_F(TuningTreeTest, SecondInsertionOverwritesTheLeafInFull)
{
    CParameterInfo hidden = Info(CParameterInfo::kInt);
    hidden.unused = true;
    Insert({"A", "b"}, hidden, {1, 2});
    Insert({"A", "b"}, Info(), {3});
    // The second insertion must reuse the leaf, not add another of the same name.
    ASSERT_EQ(1u, root.branches.front().second.leaves.size());
    const CLeaf* leaf = root.FindLeafByPath({"A", "b"});
    ASSERT_NE(nullptr, leaf);
    EXPECT_FALSE(leaf->info.unused);
    EXPECT_EQ(CParameterInfo::kFloat, leaf->info.type);
    ASSERT_EQ(1u, leaf->values.size());
    EXPECT_EQ(3.0f, leaf->values[0].value);
    // Each value refers to its leaf's info. It has to be this leaf's own, or later changes to the
    // type or range would not reach the value.
    EXPECT_EQ(&leaf->info, &leaf->values[0].info);
}

TEST_F(TuningTreeTest, BranchAndLeafMayShareAName)
{
    Insert({"A", "x"});
    // The branch A already exists, so this adds a leaf of that name beside it.
    Insert({"A"});
    EXPECT_NE(nullptr, root.FindBranch("A"));
    EXPECT_NE(nullptr, root.FindLeaf("A"));
    EXPECT_EQ(nullptr, root.FindLeafByPath({"B", "x"}));
    // Names are compared with their case, so "a" does not find A.
    EXPECT_EQ(nullptr, root.FindLeafByPath({"a", "x"}));
}

TEST(TuningLeafTest, TypeNormalisesStepAndPrecisionButNotValues)
{
    // A float keeps both settings. An int raises negative ones to 0 and keeps positive ones, so -2
    // becomes 0 and 2 stays 2. A bool sets both to 0.
    struct Case
    {
        int type, step, precision, wantStep, wantPrecision;
    } cases[] = {
        {CParameterInfo::kFloat, -2, -3, -2, -3},
        {CParameterInfo::kInt, -2, -3, 0, 0},
        {CParameterInfo::kInt, 2, 1, 2, 1},
        {CParameterInfo::kBool, 2, 3, 0, 0},
    };
    for (const Case& c : cases)
    {
        CLeaf leaf;
        CParameterInfo info = Info(c.type, c.step, c.precision);
        info.hasMax = true;
        info.maxValue = 1;
        leaf.Assign(info, {1.5f});
        EXPECT_EQ(c.wantStep, leaf.info.stepExponent) << c.type;
        EXPECT_EQ(c.wantPrecision, leaf.info.precision) << c.type;
        // The value stays 1.5 even for int and bool, and although the maximum is 1.
        EXPECT_EQ(1.5f, leaf.values[0].value) << c.type;
    }
}

TEST(TuningLeafTest, ValueTexts)
{
    // With a single entry at 0, the two values that follow show how close a number must be to take
    // the entry's name.
    CParameterInfo tight = EnumInfo();
    tight.enumEntries = {{"Zero", 0}};
    // An int drops its fraction towards zero, so -2.7 gives -2, and 1e20 is held at the largest
    // int. A bool treats 1e-11 as false. An enum value near no entry, such as 0.5, is printed as a
    // number.
    struct Case
    {
        CParameterInfo info;
        float value;
        const char* text;
    } cases[] = {
        {Info(), 1.5f, "1.5000000000"},
        {Info(CParameterInfo::kInt), -2.7f, "-2"},
        {Info(CParameterInfo::kInt), 1e20f, "2147483647"},
        {Info(CParameterInfo::kBool), 0.3f, "true"},
        {Info(CParameterInfo::kBool), 1e-11f, "false"},
        {EnumInfo(), 0, "A"},
        {EnumInfo(), 2, "C"},
        {EnumInfo(), 0.5f, "0.5000000000"},
        {tight, 0.0000049f, "Zero"},
        {tight, 0.0000051f, "0.0000051000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, TextOf(c.info, c.value)) << c.value;
}

TEST(TuningLeafTest, ValueThatLeftItsEnumEntryShowsUndefined)
{
    CLeaf leaf;
    leaf.Assign(EnumInfo(), {1});
    // Writing the value directly bypasses Assign. The leaf was assigned entry B, so 1.5 counts as
    // having left it, whereas 0.5 given through Assign is shown as a number.
    leaf.values[0].value = 1.5f;
    EXPECT_EQ("--Undefined--", leaf.values[0].GetText());
}

TEST_F(TuningTreeTest, VisibleLinesOfLeavesAndBranches)
{
    Insert({"V"},
           []
           {
               CParameterInfo info;
               info.isVector = true;
               return info;
           }(),
           {1, 2, 3});
    CLeaf& vector = *root.FindLeaf("V");
    EXPECT_EQ(1, vector.CountVisibleLines());
    vector.SetExpanded(true);
    EXPECT_EQ(4, vector.CountVisibleLines());
    EXPECT_EQ(2, vector.GetLineItem(3, "V").valueIndex);

    Insert({"H", "a"});
    Insert({"H", "b"});
    CBranch& hidden = *root.FindBranch("H");
    hidden.SetExpanded(true);
    EXPECT_EQ(3, hidden.CountVisibleLines());
    // The mark reaches the leaves below, so the count falls from 3 (the branch and two leaves) to
    // 0.
    hidden.MarkUnused();
    EXPECT_EQ(0, hidden.CountVisibleLines());
    EXPECT_FALSE(hidden.IsVisible());
    // The root stays visible even when nothing under it is.
    root.MarkUnused();
    EXPECT_EQ(1, root.CountVisibleLines());
}

TEST_F(TuningTreeTest, LineOfAPath)
{
    CParameterInfo vectorInfo;
    vectorInfo.isVector = true;
    Insert({"A", "s"});
    Insert({"A", "v"}, vectorInfo, {1, 2});
    Insert({"B", "hidden"},
           []
           {
               CParameterInfo info;
               info.unused = true;
               return info;
           }());
    Insert({"top"});
    root.SetExpanded(true);
    root.ExpandPath({"A"});
    // Lines: 0 root, 1 A, 2 A.s, 3 A.v, 4 top (B is hidden).
    struct Case
    {
        Parts parts;
        int valueIndex, line;
    } cases[] = {
        {{}, -1, 0},
        {{"A"}, -1, 1},
        {{"A", "s"}, 0, 2},
        {{"A", "v"}, -1, 3},
        {{"A", "v"}, 1, 5},
        {{"top"}, 0, 4},
        {{"missing"}, 0, 0},
        {{"missing", "x"}, 0, INT_MIN},
        {{"B", "hidden"}, 0, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line, root.FindLineIndex(c.parts, c.valueIndex)) << c.parts.size();
    // A hidden leaf below a visible branch gives a large negative line.
    root.FindLeafByPath({"A", "s"})->MarkUnused();
    // Only the size is checked, so callers should test for a negative line and not compare with
    // INT_MIN alone.
    EXPECT_LT(root.FindLineIndex({"A", "s"}, 0), -1000000);
}

TEST_F(TuningTreeTest, ClearSelectionAndExpandPathReachEveryNodeOnTheWay)
{
    Insert({"A", "B", "c"});
    CBranch& a = *root.FindBranch("A");
    CBranch& b = *a.FindBranch("B");
    CLeaf& c = *b.FindLeaf("c");
    a.selected = b.selected = c.selected = true;
    root.ClearSelection();
    EXPECT_FALSE(a.selected || b.selected || c.selected);
    // Opening stops at the first part that is not found: A is opened, but B stays closed although
    // A does contain it.
    root.ExpandPath({"A", "missing", "B"});
    EXPECT_TRUE(a.IsExpanded());
    EXPECT_FALSE(b.IsExpanded());
    root.ExpandPath({"A", "B", "c"});
    EXPECT_TRUE(b.IsExpanded());
    // The last part names a leaf; the branches leading to it are opened and the leaf itself is
    // left closed.
    EXPECT_FALSE(c.IsExpanded());
}
