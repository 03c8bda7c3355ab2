// Tests of the camera-groups file: comments only at the first character, digit runs, sections by
// their exact keyword, block lines, and the kind a group takes.
#include "city/CameraControl.h"
#include "city/CameraGroupsFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

namespace
{
using Groups = std::set<int>;
using Lines = std::vector<std::vector<int>>;

// Gives the camera-groups reader lines held in memory and checks its result in three steps: the
// numbers found in one line, the section each line falls into, and the kind of a group listed in
// several sections. The later steps rest on the first, because sections and block lines both take
// their groups from digit runs.
TEST(CameraGroupsFileTest, DigitRunsAreTheNumbersWhateverSeparatesThem)
{
    struct Case
    {
        std::string text;
        std::vector<int> numbers;
    };
    // Whatever is not a digit ends a run, so 12a13 gives 12 and 13, and 007 gives 7. A run too
    // large for an int becomes INT_MAX, and reading goes on to the 5 behind it.
    const Case cases[] = {
        {"1, 2, 3", {1, 2, 3}},
        {"1;2 3,,4", {1, 2, 3, 4}},
        {"Groups 007 and 12a13", {7, 12, 13}},
        {"none here", {}},
        {"99999999999999999999, 5", {INT_MAX, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.numbers, ReadDigitRuns(c.text)) << c.text;
}

TEST(CameraGroupsFileTest, LinesFallIntoTheirSections)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> lines;
        // Start groups keep the order of the file, so 2 before 1 stays that way; the kinds and
        // fades are sets and have no order.
        std::vector<int> start;
        Groups reversive, statics, cycled, fade;
        Lines blocks;
    };
    // A line that no keyword claims is still searched for numbers and becomes a block line. A
    // leading blank or a missing colon is enough: "Reversive groups 3" gives the block {3}. The
    // blank after the colon is not needed.
    const Case cases[] = {
        {"each section",
         {"Start groups: 1, 2", "Reversive groups: 3", "Static groups: 4", "Cycled groups: 5",
          "Groups with fade: 6, 7"},
         {1, 2},
         {3},
         {4},
         {5},
         {6, 7},
         {}},
        {"sections add up",
         {"Start groups: 2", "Start groups: 1", "Groups with fade: 1", "Groups with fade: 3"},
         {2, 1},
         {},
         {},
         {},
         {1, 3},
         {}},
        {"comments only at the first character",
         {"# 1, 2", " # 3, 4", "#Start groups: 5"},
         {},
         {},
         {},
         {},
         {},
         {{3, 4}}},
        {"keywords exactly as written, at the start",
         {"start groups: 1", " Start groups: 2", "Reversive groups 3", "Groups with fade:4"},
         {},
         {},
         {},
         {},
         {4},
         {{1}, {2}, {3}}},
        {"music is accepted without effect",
         {"Groups with music: 1, 2", "5, 6"},
         {},
         {},
         {},
         {},
         {},
         {{5, 6}}},
        {"empty lines are skipped", {"", "1, 2", ""}, {}, {}, {}, {}, {}, {{1, 2}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CameraGroupsFile file = ParseCameraGroups(c.lines);
        EXPECT_EQ(c.start, file.startGroups);
        EXPECT_EQ(c.reversive, file.reversiveGroups);
        EXPECT_EQ(c.statics, file.staticGroups);
        EXPECT_EQ(c.cycled, file.cycledGroups);
        EXPECT_EQ(c.fade, file.fadeGroups);
        EXPECT_EQ(c.blocks, file.blockLines);
    }
}

TEST(CameraGroupsFileTest, StaticBeatsReversiveBeatsCycled)
{
    // The groups overlap on purpose: 3 is in all three sections and ends up static, 2 is cycled
    // and reversive and ends up reversive.
    const CameraGroupsFile file = ParseCameraGroups(
        {"Cycled groups: 1, 2, 3, 4", "Reversive groups: 2, 3, 5", "Static groups: 3, 4, 6"});
    const struct
    {
        int group;
        int kind;
    } cases[] = {
        {1, CameraInfo::kCycled},   {2, CameraInfo::kReversive}, {3, CameraInfo::kStatic},
        {4, CameraInfo::kStatic},   {5, CameraInfo::kReversive}, {6, CameraInfo::kStatic},
        {7, CameraInfo::kOrdinary},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.kind, file.KindOf(c.group)) << "group " << c.group;
}
} // namespace
