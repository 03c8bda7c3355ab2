// The control-file reader: kinds of line, parameter fields, messages, the stop at an
// unreadable line, expanded and cursor lines, and the shipped CONTROLFILE resource.
#include "Support/LogCapture.h"
#include "Utils/TuningControl.h"
#include "Utils/TuningTree.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
// Feeds single lines and whole texts to the tuning control's reader and checks the returned flag,
// the tree left behind and the exact log text. The table tests give each line a fresh
// TuningControl, so cases cannot affect one another; the loading tests pass several lines and show
// what remains after an unreadable one. The tests of the shipped text load it and compare chosen
// keys with their numbers, mostly through ExpectShippedValues. Log text is taken with NewLog,
// which hands over what has come since the previous call, so it must be called after the step it
// checks.
typedef TuningControl::CParameterInfo CParameterInfo;

// Says that a non-vector parameter contains more than one value. It is logged once per surplus
// value, so "1; 2; 3" gives it twice.
const std::string kMoreThanOne =
    "Ошибка файла настроек: невекторный параметр содержит более одного значения.\n";
// The cases add the column and the closing bracket; the line number is 1 because each parses a
// single line.
const std::string kTrailing = "Get : Error: Expected command or object tag [Line: 1; Column: ";

// Collects what the reader writes to the log from the start of each test, without stamps.
class TuningFileTest : public ::testing::Test
{
protected:
    std::string NewLog() { return m_Log.Take(); }

    // Finds a leaf by the names on its path. A missing leaf is recorded as a failure with EXPECT,
    // because a fatal assertion needs a function that returns void, and the caller gets a shared
    // empty leaf instead of a null dereference. The test therefore goes on, and code that indexes
    // the values should check first that there are some.
    TuningControl::CLeaf& Leaf(TuningControl& t, const std::vector<std::string>& parts)
    {
        TuningControl::CLeaf* leaf = t.GetRoot().FindLeafByPath(parts);
        EXPECT_NE(nullptr, leaf);
        static TuningControl::CLeaf missing;
        return leaf ? *leaf : missing;
    }

    // Each key is a live line of the shipped text (no "#") and holds its value.
    struct ShippedValue
    {
        // The pointer is not owned: a key built at run time needs a string that outlives the
        // table.
        const char* key;
        float value;
    };
    // Checks that each key exists, holds the expected number and is not marked unused. A missing
    // key ends this helper at once, leaving later entries unchecked, but the calling test carries
    // on after it.
    void ExpectShippedValues(TuningControl& t, const std::vector<ShippedValue>& values)
    {
        for (const ShippedValue& v : values)
        {
            ASSERT_TRUE(t.Exists(v.key)) << v.key;
            // The comparison is exact, so a literal in a table must convert to the very same float
            // as the text in the control file; a rounded literal may fail.
            EXPECT_EQ(v.value, t.GetValueRef(v.key)) << v.key;
            std::vector<std::string> parts;
            std::stringstream path(v.key);
            // Splits the key at its dots, since the tree search takes separate names: "Fog.Mode"
            // becomes "Fog" and "Mode".
            for (std::string part; std::getline(path, part, '.');)
                parts.push_back(part);
            EXPECT_FALSE(Leaf(t, parts).info.unused) << v.key;
        }
    }

private:
    LogCapture m_Log;
};

// Strips the values to plain floats, so a whole vector is compared in one check, its length
// included.
std::vector<float> Values(const TuningControl::CLeaf& leaf)
{
    std::vector<float> values;
    for (const TuningControl::CValue& v : leaf.values)
        values.push_back(v.value);
    return values;
}
} // namespace

// The returned flag and the log are separate answers. "A.c 1 x" is read and returns true although
// the trailing x is reported, while the lines that return false here log nothing.
TEST_F(TuningFileTest, KindsOfLineAndTheirMessages)
{
    struct Case
    {
        // An empty line or a bare line ending is accepted, but one with just blanks is not. A name
        // without a value is unreadable, with or without "#". Comments may start with a backslash,
        // a slash or a semicolon, and an expansion line may name a node that does not exist.
        std::string line;
        bool result;
        // Holds the complete expected text, not a part of it. In the two "x" cases the leading tab
        // moves the reported column from 6 to 10, so a tab counts as four columns.
        std::string log;
    } cases[] = {
        {"", true, ""},
        {"\r", true, ""},
        {"\n", true, ""},
        {"  ", false, ""},
        {"\t\r", false, ""},
        {"A.c", false, ""},
        {"#some words", false, ""},
        {"A.c 1\r", true, ""},
        {"\\ comment", true, ""},
        {"/ comment", true, ""},
        {"// comment", true, ""},
        {"; comment", true, ""},
        {"  %Missing.Node ", true, ""},
        {"(A.c) trailing", true, ""},
        {"A.c 1 x", true, kTrailing + "6]\n"},
        {"\tA.c 1 x", true, kTrailing + "10]\n"},
        {"A.c 1 (3.5)", true, kTrailing + "6]\n"},
        {"A.c 1; 2; 3", true, kMoreThanOne + kMoreThanOne},
        {"A.c 1 (double)", true, "Ошибка файла настроек: неизвестный тип параметра: double \n"},
    };
    for (const Case& c : cases)
    {
        // Many cases use the path A.c; in a shared tree the second of them would add the message
        // about a repeated name.
        TuningControl t;
        EXPECT_EQ(c.result, t.ParseLine(c.line)) << c.line;
        EXPECT_EQ(c.log, NewLog()) << c.line;
    }
}

TEST_F(TuningFileTest, FieldsOfAParameterLine)
{
    // Short names keep the rows of the table within one line each.
    const int F = CParameterInfo::kFloat, I = CParameterInfo::kInt;
    struct Case
    {
        std::string line;
        // Without "[]" the last value wins, so "1; 2; 3" leaves 3, while "A.c[] 1; 2; 3" keeps the
        // three in order. Blanks around the dot, the brackets and the semicolon are allowed,
        // "-2.5e1" reads as -25, and "inf" yields 0.
        std::vector<float> values;
        // The step is kept as a power of ten, its fraction dropped towards zero: 0.01 gives -2,
        // 0.02 has a logarithm near -1.7 and gives -1, 0.5 and 5 give 0, and 10 gives 1. A
        // missing, zero or negative step gives 0 as well. Precision is -5 unless parentheses set
        // it: "(-3)" gives -3, "(int)" gives 0 and also changes the type, and the unknown
        // "(double)" leaves both alone.
        int step, precision, type;
        // The vector flag comes from the brackets, not from the number of values; the unused flag
        // comes from a leading "#".
        bool isVector, unused, hasMin;
        // Either bound may be left out: "<, 2>" sets just the maximum and "<0, >" just the
        // minimum. A bound that is absent holds 0, so its flag must be looked at before its value.
        float minValue;
        bool hasMax;
        float maxValue;
    } cases[] = {
        // line                          values     step prec type vec  unused min      max
        {"#A.c 1", {1}, 0, -5, F, false, true, false, 0, false, 0},
        {"A.c[] 1; 2; 3 0.1 <0, 5>", {1, 2, 3}, -1, -5, F, true, false, true, 0, true, 5},
        {"A.c 1; 2; 3", {3}, 0, -5, F, false, false, false, 0, false, 0},
        {" A . c []1 ;2", {1, 2}, 0, -5, F, true, false, false, 0, false, 0},
        {"A.c inf", {0}, 0, -5, F, false, false, false, 0, false, 0},
        {"A.c 1 (int)", {1}, 0, 0, I, false, false, false, 0, false, 0},
        {"A.c 1 (-3)", {1}, 0, -3, F, false, false, false, 0, false, 0},
        {"A.c 1 (double)", {1}, 0, -5, F, false, false, false, 0, false, 0},
        {"A.c 1 (3.5)", {1}, 0, 3, F, false, false, false, 0, false, 0},
        {"A.c -2.5e1 <, 2>", {-25}, 0, -5, F, false, false, false, 0, true, 2},
        {"#A.c 10 10 <0, > (int)", {10}, 1, 0, I, false, true, true, 0, false, 0},
        {"A.c 1 0.01", {1}, -2, -5, F, false, false, false, 0, false, 0},
        {"A.c 1 0.02", {1}, -1, -5, F, false, false, false, 0, false, 0},
        {"A.c 1 0.5", {1}, 0, -5, F, false, false, false, 0, false, 0},
        {"A.c 1 5", {1}, 0, -5, F, false, false, false, 0, false, 0},
        {"A.c 1 0", {1}, 0, -5, F, false, false, false, 0, false, 0},
        {"A.c 1 -1", {1}, 0, -5, F, false, false, false, 0, false, 0},
        {"A.c 1. .01", {1}, -2, -5, F, false, false, false, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        TuningControl t;
        // Fatal, because the fields below mean nothing for a line that was not read.
        ASSERT_TRUE(t.ParseLine(c.line)) << c.line;
        const TuningControl::CLeaf& leaf = Leaf(t, {"A", "c"});
        const CParameterInfo& info = leaf.info;
        EXPECT_EQ(c.values, Values(leaf)) << c.line;
        EXPECT_EQ(c.step, info.stepExponent) << c.line;
        EXPECT_EQ(c.precision, info.precision) << c.line;
        EXPECT_EQ(c.type, info.type) << c.line;
        EXPECT_EQ(c.isVector, info.isVector) << c.line;
        EXPECT_EQ(c.unused, info.unused) << c.line;
        EXPECT_EQ(c.hasMin, info.hasMin) << c.line;
        EXPECT_EQ(c.minValue, info.minValue) << c.line;
        EXPECT_EQ(c.hasMax, info.hasMax) << c.line;
        EXPECT_EQ(c.maxValue, info.maxValue) << c.line;
    }
    // Rows with surplus values, an unknown type or a fractional precision also log messages. Their
    // texts are checked in the test of line kinds, so here they are taken and dropped.
    NewLog();
}

TEST_F(TuningFileTest, EnumEntriesNameTheValue)
{
    TuningControl t;
    ASSERT_TRUE(t.ParseLine("Fog.Mode 1.0000000000 {D3DFOG_NONE = 0.000000} {D3DFOG_EXP = "
                            "1.000000} {D3DFOG_EXP2 = 2.000000} {D3DFOG_LINEAR = 3.000000}"));
    const TuningControl::CLeaf& leaf = Leaf(t, {"Fog", "Mode"});
    // Fatal, since the next checks index the fourth entry.
    ASSERT_EQ(4u, leaf.info.enumEntries.size());
    EXPECT_EQ("D3DFOG_LINEAR", leaf.info.enumEntries[3].name);
    EXPECT_EQ(3.0f, leaf.info.enumEntries[3].value);
    // A value that equals one of the entries is shown by that entry's name: 1.0 matches
    // D3DFOG_EXP, so the text is not a number.
    EXPECT_EQ("D3DFOG_EXP", leaf.values[0].GetText());
    EXPECT_EQ("", NewLog());
}

TEST_F(TuningFileTest, LaterLineForAPathWinsWithAMessage)
{
    TuningControl t;
    // A repeated path is reported but does not make the load fail. The later line replaces the
    // earlier one whole: the value becomes 2, the type returns to float because "(int)" is not
    // carried over, and the "#" marks the leaf as unused.
    ASSERT_TRUE(t.LoadControlText("A.c 1 (int)\r\n#A.c 2\r\n"));
    EXPECT_EQ("ошибка файла настроек: неуникальное имя параметра ...A.c\n", NewLog());
    const TuningControl::CLeaf& leaf = Leaf(t, {"A", "c"});
    EXPECT_EQ(std::vector<float>{2}, Values(leaf));
    EXPECT_EQ(CParameterInfo::kFloat, leaf.info.type);
    EXPECT_TRUE(leaf.info.unused);
}

TEST_F(TuningFileTest, LoadStopsAtTheFirstUnreadableLine)
{
    TuningControl t;
    // The second line has a name but no value, so reading ends there. A.a, read before it, stays
    // in the tree; A.d and the cursor line after it are not reached, which is why the cursor is on
    // the root.
    EXPECT_FALSE(t.LoadControlText("A.a 1\nA.c\nA.d 2\n(A.d)"));
    EXPECT_TRUE(t.Exists("A.a"));
    EXPECT_FALSE(t.Exists("A.d"));
    // The root is expanded and the cursor placed all the same.
    EXPECT_TRUE(t.GetRoot().IsExpanded());
    EXPECT_EQ(&t.GetRoot(), t.GetCursorNode());
    EXPECT_EQ("", NewLog());
}

// Each level of the tree is a level of recursion in its display and its destruction.
TEST_F(TuningFileTest, PathsDeeperThan32NamesAreUnreadableLines)
{
    std::string deep = "A";
    // The loop adds 32 names to the first, which makes 33, one above the limit.
    for (int i = 1; i < 33; ++i)
        deep += ".A";
    // Cutting off the last ".A" leaves 32 names, the longest path that is still accepted.
    const std::string limit = deep.substr(0, deep.size() - 2);
    // The limit holds for parameter, expansion and cursor lines alike, so each kind is tried
    // between two ordinary lines.
    for (const std::string& line : {deep + " 1", "%" + deep, "(" + deep + ")"})
    {
        TuningControl t;
        EXPECT_FALSE(t.LoadControlText("B 1\n" + line + "\nC 2\n")) << line;
        EXPECT_TRUE(t.Exists("B"));
        EXPECT_FALSE(t.Exists("C"));
        // The path is refused before anything is built from it, so no partial branch remains.
        EXPECT_EQ(nullptr, t.GetRoot().FindBranch("A"));
        // The path has 33 letters and 32 dots, 65 characters; the message quotes the first 64
        // without the "%" or "(" of its line.
        EXPECT_EQ("Ошибка файла настроек: путь длиннее 32 имён, строка не прочитана: " +
                      deep.substr(0, 64) + "...\n",
                  NewLog());
    }
    TuningControl t;
    EXPECT_TRUE(t.LoadControlText(limit + " 1\n"));
    EXPECT_EQ("", NewLog());
}

TEST_F(TuningFileTest, ExpandedLinesOpenTheNamedKindOfNode)
{
    TuningControl t;
    // A is both a branch, through A.b, and a leaf with the value 3. A name without brackets opens
    // a branch and one with "[]" opens a leaf, so "%A" leaves the leaf A closed and "%W" does
    // nothing, W being just a leaf. Names that are missing do not stop the load.
    ASSERT_TRUE(t.LoadControlText("A.b 1\nV[] 1; 2\nW[] 1; 2\nA 3\n"
                                  "%A\n%V[]\n%W\n%A.b[]\n%Missing\n%Missing[]\n"));
    EXPECT_TRUE(t.GetRoot().FindBranch("A")->IsExpanded());
    EXPECT_TRUE(t.GetRoot().FindLeaf("V")->IsExpanded());
    EXPECT_FALSE(t.GetRoot().FindLeaf("W")->IsExpanded());
    EXPECT_FALSE(t.GetRoot().FindLeaf("A")->IsExpanded());
    EXPECT_TRUE(Leaf(t, {"A", "b"}).IsExpanded());
}

TEST_F(TuningFileTest, LastCursorLineWins)
{
    TuningControl t;
    ASSERT_TRUE(t.LoadControlText("A.c 1\nA.d 2\n(A.c)\n(A.d)\n"));
    EXPECT_EQ("A.d", t.GetCursorPath());
    EXPECT_EQ(&Leaf(t, {"A", "d"}), t.GetCursorNode());
    // No expansion line names A: placing the cursor on a leaf inside the branch opens it.
    EXPECT_TRUE(t.GetRoot().FindBranch("A")->IsExpanded());
}

TEST_F(TuningFileTest, ShippedControlFileLoadsCleanly)
{
    TuningControl t;
    ASSERT_TRUE(t.LoadControlFile());
    // An empty log means that the shipped text holds no repeated path, unknown type or stray
    // trailing text.
    EXPECT_EQ("", NewLog());
    EXPECT_EQ(0.0f, t.GetValueRef("Tuning.EnableDraw"));
    EXPECT_EQ(1.0f, t.GetValueRef("EnableControl"));
    EXPECT_EQ(0, t.GetCursorLine());
    EXPECT_TRUE(t.GetRoot().IsExpanded());

    // These 13 keys and the 24 colour channels added below are checked for presence; a few of
    // their values follow at the end.
    std::vector<std::string> keys = {"Tuning.EnableBackground",
                                     "Tuning.BackgroundDispl.x",
                                     "Tuning.BackgroundDispl.y",
                                     "Tuning.TabShift",
                                     "Tuning.FontScale",
                                     "Tuning.Pos.x",
                                     "Tuning.Pos.y",
                                     "Tuning.ShowedParametersDispl",
                                     "NamesTextShadowShiftX",
                                     "NamesTextShadowShiftY",
                                     "LogoColorR",
                                     "LogoColorG",
                                     "LogoColorB"};
    for (const char* colour : {"ActiveAdd", "Branches", "Leaves", "Values", "Details",
                               "BackgroundColor", "Filter", "Path"})
    {
        // Eight colours with three channels each give the 24 keys, for example
        // "Tuning.Colors.Filter.g".
        for (const char* channel : {".r", ".g", ".b"})
            keys.push_back(std::string("Tuning.Colors.") + colour + channel);
    }
    for (const std::string& key : keys)
        EXPECT_TRUE(t.Exists(key)) << key;
    // This macro allows a difference of a few units in the last place, unlike the exact comparison
    // in ExpectShippedValues.
    EXPECT_FLOAT_EQ(0.79f, t.GetValueRef("Tuning.Colors.ActiveAdd.r"));
    EXPECT_EQ(240.0f, t.GetValueRef("Tuning.Pos.y"));
    EXPECT_EQ(7.0f, t.GetValueRef("Tuning.ShowedParametersDispl"));
    EXPECT_EQ(235.0f, t.GetValueRef("LogoColorR"));
}

TEST_F(TuningFileTest, ShippedControlFileHoldsTheHeadRotationAndYachtValues)
{
    TuningControl t;
    ASSERT_TRUE(t.LoadControlFile());
    // The long literals matter under exact comparison: 0.0500001907f is a different float from
    // 0.05f, so it must not be shortened, whereas 0.0099999998f is the same float as 0.01f.
    const std::vector<ShippedValue> values = {
        {"Units.HeadRotation.MinLookTime", 1},
        {"Units.HeadRotation.MaxLookTime", 3},
        {"Units.HeadRotation.NextTargetIntervalMin", 1},
        {"Units.HeadRotation.NextTargetIntervalMax", 3},
        {"Units.HeadRotation.RotationSpeedFactor", 0.02f},
        {"Units.HeadRotation.HorizAngleLimit", 50},
        {"Units.HeadRotation.VertAngleLimit", 30},
        {"Units.HeadRotation.DrawDebugInfo", 0},
        {"Units.HeadRotation.TargetAngleLimit", 60},
        {"Units.HeadRotation.TargetMinDistance", 2},
        {"Units.HeadRotation.TargetMaxDistance", 20},
        {"Units.HeadRotation.LowPriorityGroupProbability", 0.3f},
        {"Units.HeadRotation.CameraMinDistance", 1},
        {"Units.HeadRotation.CameraMaxDistance", 20},
        {"Units.HeadRotation.CameraTrackingProbability", 0.2f},
        {"Yacht.Noise.Rotation.Strength.x", 0.05f},
        {"Yacht.Noise.Rotation.Strength.y", 0.05f},
        {"Yacht.Noise.Rotation.Strength.z", 0.05f},
        {"Yacht.Noise.Rotation.Frequency.x", 0.3f},
        {"Yacht.Noise.Rotation.Frequency.y", 0.3f},
        {"Yacht.Noise.Rotation.Frequency.z", 0.3f},
        {"Yacht.Noise.Translation.Strength.x", 0.0099999998f},
        {"Yacht.Noise.Translation.Strength.y", 0.0099999998f},
        {"Yacht.Noise.Translation.Strength.z", 0.0500001907f},
        {"Yacht.Noise.Translation.Frequency.x", 0.1f},
        {"Yacht.Noise.Translation.Frequency.y", 0.1f},
        {"Yacht.Noise.Translation.Frequency.z", 0.1f},
    };
    ExpectShippedValues(t, values);
}

// The pedestrians' speeds by model (their scene script reads both prefixes with the model name
// less its last three characters), their lighting and their two algorithm switches.
TEST_F(TuningFileTest, ShippedControlFileHoldsThePedestriansValues)
{
    TuningControl t;
    ASSERT_TRUE(t.LoadControlFile());
    // The two speed groups are separate values and do not mirror each other:
    // Unit_young_m_summer_03 has 1.0 under Speeds and 1.2 under OrigSpeeds, so a change to one
    // group needs no change to the other.
    const std::vector<ShippedValue> values = {
        {"Units.People.Speeds.Unit_adult_m_summer_01", 1.0f},
        {"Units.People.Speeds.Unit_adult_f_summer_01", 0.8f},
        {"Units.People.Speeds.Unit_adult_f_summer_02", 0.8f},
        {"Units.People.Speeds.Unit_young_m_summer_01", 1.2f},
        {"Units.People.Speeds.Unit_young_m_summer_02", 1.0f},
        {"Units.People.Speeds.Unit_young_m_summer_03", 1.0f},
        {"Units.People.Speeds.Unit_young_m_summer_04", 1.0f},
        {"Units.People.Speeds.Unit_young_f_summer_01", 0.8f},
        {"Units.People.Speeds.Unit_young_f_summer_02", 0.7f},
        {"Units.People.OrigSpeeds.Unit_adult_m_summer_01", 1.0f},
        {"Units.People.OrigSpeeds.Unit_adult_f_summer_01", 0.7f},
        {"Units.People.OrigSpeeds.Unit_adult_f_summer_02", 0.8f},
        {"Units.People.OrigSpeeds.Unit_young_m_summer_01", 1.2f},
        {"Units.People.OrigSpeeds.Unit_young_m_summer_02", 1.0f},
        {"Units.People.OrigSpeeds.Unit_young_m_summer_03", 1.2f},
        {"Units.People.OrigSpeeds.Unit_young_m_summer_04", 1.0f},
        {"Units.People.OrigSpeeds.Unit_young_f_summer_01", 0.7f},
        {"Units.People.OrigSpeeds.Unit_young_f_summer_02", 0.7f},
        {"Units.Ambient.r", 0.2509804f},
        {"Units.Ambient.g", 0.2509804f},
        {"Units.Ambient.b", 0.2509804f},
        {"Units.UseAltPathFindingAlgorithm", 1},
        {"Units.UseAltCollisionAlgorithm", 0},
    };
    ExpectShippedValues(t, values);
}

// The water's keys with the values its effect and targets are tuned to; the plain blur total is
// kept for the simple blur settings but marked unused, and the simple mode's mixer keys stay out
// so that their fallbacks hold.
TEST_F(TuningFileTest, ShippedControlFileHoldsTheWaterValues)
{
    TuningControl t;
    ASSERT_TRUE(t.LoadControlFile());
    // Negative and zero entries are compared like the rest; a zero still proves something, because
    // the helper first requires the key to exist.
    const std::vector<ShippedValue> values = {
        {"Water.RefractionTexture.Hi.Width", 1024},
        {"Water.RefractionTexture.Hi.Height", 1024},
        {"Water.ReflectionTexture.Hi.Width", 2048},
        {"Water.ReflectionTexture.Hi.Height", 1024},
        {"Water.DepthTexture.Hi.Width", 512},
        {"Water.DepthTexture.Hi.Height", 512},
        {"Water.SpecularTexture.Hi.Width", 1024},
        {"Water.SpecularTexture.Hi.Height", 1024},
        {"Water.ReflectionTexture.Smooth.UseAdvancedSettings", 1},
        {"Water.ReflectionTexture.Smooth.IterNum", 4},
        {"Water.ReflectionTexture.Smooth.StepNum", 4},
        {"Water.ReflectionTexture.Smooth.Disp", 0.0199999996f},
        {"Water.ReflectionTexture.Smooth.Size", 1024},
        {"Water.ReflectionTexture.Smooth.ModulateFactor", 1},
        {"Water.ReflectionTexture.Smooth.BlurDisplacementAspect", 0},
        {"Water.ReflectionTexture.BackgroundColor.r", 0},
        {"Water.ReflectionTexture.BackgroundColor.g", 0},
        {"Water.ReflectionTexture.BackgroundColor.b", 0},
        {"Water.ClipPlaneShift", 1},
        {"Water.UseTextureSpaceOptimization", 0},
        {"Water.UseSimpleDiffuseWater", 0},
        {"Water.Bump.TexCoord.Displ_X", 0.0100000016f},
        {"Water.Bump.TexCoord.Displ_Y", -0.0099999998f},
        {"Water.Bump.TexCoord.Displ_2X", -0.0090000005f},
        {"Water.Bump.TexCoord.Displ_2Y", 0.0049999999f},
        {"Water.Bump.TexCoord.Displ_3X", -0.0035999988f},
        {"Water.Bump.TexCoord.Displ_3Y", -0.0052999593f},
        {"Water.Bump.TexCoord.Tile", 100},
        {"Water.Bump.TexCoord.Correction_X", 0.4849998951f},
        {"Water.Bump.TexCoord.Correction_Y", 0.4870001078f},
        {"Water.Bump.Attenuation_HiQuality.Min", 0},
        {"Water.Bump.Attenuation_HiQuality.Max", 58000},
        {"Water.Refraction.Intensity", 0.1800000072f},
        {"Water.Refraction.DepthFactor", 0.4000000060f},
        {"Water.Refraction.FogColor.R", 0.1208190024f},
        {"Water.Refraction.FogColor.G", 0.1337798089f},
        {"Water.Refraction.FogColor.B", 0.1451068521f},
        {"Water.Refraction.FogColor.A", 1},
        {"Water.Refraction.ShadeColor.R", 1},
        {"Water.Refraction.ShadeColor.G", 1},
        {"Water.Refraction.ShadeColor.B", 1},
        {"Water.Refraction.Attenuation", 1},
        {"Water.Reflection.Intensity", 0.0500000007f},
        {"Water.Reflection.FresnelPow", 2},
        {"Water.Reflection.Color.R", 0.6000000238f},
        {"Water.Reflection.Color.G", 0.6000000238f},
        {"Water.Reflection.Color.B", 0.6000000238f},
        {"Water.Reflection.Color.A", 0},
        {"Water.Reflection.Contrast", 1},
        {"Water.Reflection.Brightness", 1},
        {"Water.Reflection.PlanarVsCubemapFactor", -2},
        {"Water.ProjectionScale.X", 0.8999999762f},
        {"Water.ProjectionScale.Y", 0.8999999762f},
        {"Water.ProjectionScale.Z", 1},
        {"Water.ProjectionScale.W", 1},
        {"Water.Specular.Power", 800},
        {"Water.Specular.Level", 0.2999999821f},
        {"Water.Specular.Intensity", 1},
    };
    ExpectShippedValues(t, values);
    // Checked apart from the table because ExpectShippedValues demands that a key is not marked
    // unused, and this one must be.
    const TuningControl::CLeaf& totalBlur =
        Leaf(t, {"Water", "ReflectionTexture", "Smooth", "TotalBlur"});
    EXPECT_EQ(std::vector<float>{30}, Values(totalBlur));
    EXPECT_TRUE(totalBlur.info.unused);
    // Loading the text must not create these keys, so they are checked for absence rather than for
    // a value.
    for (const char* absent : {"Water.TextureMixer.MixMode", "Water.TextureMixer.MoveSpeed1.X",
                               "Water.TextureMixer.MoveSpeed2.Y", "Water.TextureMixer.Alpha"})
        EXPECT_FALSE(t.Exists(absent)) << absent;
    EXPECT_EQ("", NewLog());
}

// The tunnels' darkening: the common light factor and, for each of the four volumes, the ramp
// from 20 to 10 units and the displacement of its centre from its marker.
TEST_F(TuningFileTest, ShippedControlFileHoldsTheShadowVolumeValues)
{
    TuningControl t;
    ASSERT_TRUE(t.LoadControlFile());
    std::vector<ShippedValue> values = {{"ShadowVolumes.Cars.LightFactor", 0.05f}};
    const float displacements[4][3] = {{-73, -22.5f, 4.3f},
                                       {37.52f, 55.27f, 2.621f},
                                       {-43.77f, 49.71f, 2.621f},
                                       {-46.02f, -58, 2.632f}};
    // The table below stores pointers into these strings, so the list is filled completely first:
    // a later push_back could move the strings and leave the pointers dangling. It must also
    // outlive the call that reads the table.
    std::vector<std::string> keys;
    for (int i = 0; i < 4; ++i)
    {
        // The names count from 1 while the loop counts from 0, so i = 0 gives
        // "Tunnel_shadow_car_01".
        const std::string base = "ShadowVolumes.Cars.Tunnel_shadow_car_0" + std::to_string(i + 1);
        keys.push_back(base + ".DarkeningStart");
        keys.push_back(base + ".DarkeningEnd");
        for (const char* axis : {".x", ".y", ".z"})
            keys.push_back(base + ".Displacement" + axis);
    }
    for (int i = 0; i < 4; ++i)
    {
        // Each volume owns five keys in a row: start, end, x, y, z. For i = 2 and axis = 1 the
        // index is 2 * 5 + 2 + 1 = 13, the y displacement of the third volume, 49.71.
        values.push_back({keys[i * 5].c_str(), 20});
        values.push_back({keys[i * 5 + 1].c_str(), 10});
        for (int axis = 0; axis < 3; ++axis)
            values.push_back({keys[i * 5 + 2 + axis].c_str(), displacements[i][axis]});
    }
    ExpectShippedValues(t, values);
    EXPECT_EQ("", NewLog());
}

// The halo kinds of the lamps: the sidewalk glow fades out between 160 and 170 degrees, the red
// one never; the cards follow the fog mode.
TEST_F(TuningFileTest, ShippedControlFileHoldsTheHaloValues)
{
    TuningControl t;
    ASSERT_TRUE(t.LoadControlFile());
    // Just the fog mode and the angles are pinned to exact numbers; the other halo keys are
    // checked below for being present and above zero, so they can be retuned freely.
    ExpectShippedValues(t, {{"Fog.Mode", 1},
                            {"Halo.sidewalk.hideStartAngle", 160},
                            {"Halo.sidewalk.hideEndAngle", 170},
                            {"Halo.red.hideStartAngle", 180},
                            {"Halo.red.hideEndAngle", 180}});
    for (const char* kind : {"sidewalk", "red"})
        for (const char* key :
             {"color.r", "color.g", "color.b", "color.a", "size", "shift", "unityDistance"})
        {
            const std::string path = std::string("Halo.") + kind + "." + key;
            // Inside the test body a missing key ends the whole test, so GetValueRef is not called
            // for a path that is not there.
            ASSERT_TRUE(t.Exists(path)) << path;
            EXPECT_GT(t.GetValueRef(path), 0) << path;
        }
    EXPECT_EQ("", NewLog());
}

// The waterfall spray's seven branches: the first set's values, the third's darker colours,
// faster and denser drops, and the fainter fifth to seventh.
TEST_F(TuningFileTest, ShippedControlFileHoldsTheSprayValues)
{
    TuningControl t;
    ASSERT_TRUE(t.LoadControlFile());
    // A selection of keys, not the full set. The exact comparison matters for 0.0000000051f: a
    // tolerance such as 1e-6 would accept zero in its place.
    const std::vector<ShippedValue> values = {
        {"WaterParticles01.Renderer.NumWidthParticles", 2},
        {"WaterParticles01.Renderer.NumParticlesOnTexture", 4},
        {"WaterParticles01.Color1.g", 0.3764705956f},
        {"WaterParticles01.Height1", 5},
        {"WaterParticles01.Effect.ParticleLengths.Top", 1.5999999046f},
        {"WaterParticles01.Effect.ParticleLengths.Bottom", 3},
        {"WaterParticles01.ParticleEndTransparenceTime", 0.0000000051f},
        {"WaterParticles01.ParticleAppearTimeFrom", 0.0102999974f},
        {"WaterParticles01.Gravity", -8},
        {"WaterParticles01.FixedUpdateTime", 0.0099999998f},
        {"WaterParticles02.ParticleMaxTransparence", 0.4000000060f},
        {"WaterParticles03.Color2.b", 0.1176470593f},
        {"WaterParticles03.Height2", 8},
        {"WaterParticles03.ParticleAppearTimeFrom", 0.0029999739f},
        {"WaterParticles03.ParticleMoveSpeedTo", 1.8000001907f},
        {"WaterParticles04.Gravity", -8},
        {"WaterParticles05.ParticleMaxTransparence", 0.5f},
        {"WaterParticles07.ParticleMaxTransparence", 0.5f},
        {"WaterParticles07.ThreadedUpdate", 1},
    };
    ExpectShippedValues(t, values);
    EXPECT_EQ("", NewLog());
}

// The traffic: its live values, the cars' effect values the city binds, and the keys held on
// "#" lines (loaded, hidden until code asks for them).
TEST_F(TuningFileTest, ShippedControlFileHoldsTheTrafficValues)
{
    TuningControl t;
    ASSERT_TRUE(t.LoadControlFile());
    // Pairs of limits are listed one by one, so changing a minimum and its maximum in the control
    // file means changing two entries here.
    ExpectShippedValues(t, {{"CarSystem.numCars", 11},
                            {"CarSystem.TimeToSpawnACarMin", 1},
                            {"CarSystem.TimeToSpawnACarMax", 3},
                            {"CarSystem.FixedTimeUpdates", 0},
                            {"CarSystem.Bus.MinVisible", 3},
                            {"CarSystem.Bus.MaxVisible", 3},
                            {"CarSystem.Firetruck.MinVisible", 0},
                            {"CarSystem.Firetruck.MaxVisible", 0},
                            {"CarSystem.Police.MinVisible", 1},
                            {"CarSystem.Police.MaxVisible", 1},
                            {"CarSystem.General_01.MinVisible", 10},
                            {"CarSystem.General_01.MaxVisible", 10},
                            {"CarSystem.General_02.MinVisible", 10},
                            {"CarSystem.General_02.MaxVisible", 10},
                            {"CarSystem.StaticsUpdateInterval", 3},
                            {"CarSystem.Cars.RearLights.Scale", 1},
                            {"CarSystem.Cars.RearLights.ScaleStopped", 1.5f},
                            {"Car.Shadows.DepthBias", -0.0008f},
                            {"Sounds.CarEngine.MinDist", 3},
                            {"Sounds.CarEngine.MaxDist", 1000000}});
    // These need just be present and positive, which leaves their exact strength open to tuning.
    for (const char* key :
         {"Car.Body.ReflectionStrength", "Car.Body.FresnelBias", "Car.Glass.ReflectionStrength",
          "Car.Glass.FresnelBias", "Car.Glass.Tint", "Car.Glass.Opacity", "Car.Glass.SpecularPower",
          "Car.Glass.SpecularIntensity", "Car.Shadows.Opacity", "Car.Beam.Intensity"})
    {
        ASSERT_TRUE(t.Exists(key)) << key;
        EXPECT_GT(t.GetValueRef(key), 0) << key;
    }
    // Paths are stored as separate names because Leaf searches the tree with them.
    const struct
    {
        std::vector<std::string> path;
        float value;
    } hidden[] = {{{"CarSystem", "TrafficLight", "RedDuration"}, 5},
                  {{"CarSystem", "TrafficLight", "GreenDuration"}, 10},
                  {{"CarSystem", "TrafficLight", "YellowDuration"}, 1},
                  {{"Sounds", "CarBeep", "Probability"}, 0.5f},
                  {{"Sounds", "CarBeep", "MinBeepDuration"}, 20}};
    for (const auto& h : hidden)
    {
        // The leaf is reached through the tree, so no GetValueRef call for this key comes before
        // the check of its unused flag.
        TuningControl::CLeaf& leaf = Leaf(t, h.path);
        EXPECT_TRUE(leaf.info.unused) << h.path.back();
        // Guards the index below: when the path is missing, Leaf returns its shared fallback,
        // which may hold no values.
        ASSERT_FALSE(leaf.values.empty()) << h.path.back();
        EXPECT_EQ(h.value, leaf.values[0].value) << h.path.back();
    }
    EXPECT_EQ("", NewLog());
}
