// The on-screen tuning display: the cursor placed by a control text, the header, the window
// of lines around the cursor, highlighting, details and backgrounds, through a recording sink.
#include "Utils/TuningControl.h"
#include "Utils/TuningTree.h"

#include <gtest/gtest.h>
#include <map>

namespace
{
// Checks the display's layout as plain numbers by drawing into a sink that records texts and
// rectangles instead of showing them. A test loads a control text, which fills the tree and may
// open nodes and place the cursor, then draws the header through the control and the lines through
// the root. The cursor line stands at style.posY and the other lines are placed relative to it, so
// expectations go through LineY. Recorded texts are joined by their y into whole lines before they
// are compared.
const int kLineHeight = 10;
const int kCharWidth = 6;

class RecordingSink : public ITextSink
{
public:
    struct Text
    {
        std::string text;
        float x, y;
        TextColor color;
        float scale;
    };
    struct Rect
    {
        int left, top, right, bottom;
    };

    int AddText(const std::string& text, float x, float y, const TextColor& color,
                float scale) override
    {
        texts.push_back(Text{text, x, y, color, scale});
        // The returned width follows from the character count alone, so expected positions can be
        // worked out by hand: 21 characters at scale 1 are 126 wide.
        return static_cast<int>(text.size() * kCharWidth * scale);
    }
    int GetLineHeight() const override { return kLineHeight; }
    void DrawRect(int left, int top, int right, int bottom, const TextColor&) override
    {
        rects.push_back(Rect{left, top, right, bottom});
    }

    // The texts of each line joined, by the line's y.
    std::map<float, std::string> Lines() const
    {
        std::map<float, std::string> lines;
        // Texts are joined in the order they were queued and only if their y is exactly equal, so
        // the pieces of one line must share the same float.
        for (const Text& t : texts)
            lines[t.y] += t.text;
        return lines;
    }
    // The last text queued with these characters (the header comes first).
    const Text* Find(const std::string& text) const
    {
        // The result points into texts and is valid until the next text is added or the sink is
        // replaced.
        for (auto t = texts.rbegin(); t != texts.rend(); ++t)
        {
            if (t->text == text)
                return &*t;
        }
        return nullptr;
    }

    std::vector<Text> texts;
    std::vector<Rect> rects;
};

class TuningDisplayTest : public ::testing::Test
{
protected:
    // At scale 2 a line is 20 high. The window reaches 7 lines to either side of the cursor, and
    // the header stands 9 lines above it, at 240 - 180 = 60.
    TuningDisplayTest()
    {
        style.posX = 10;
        style.posY = 240;
        style.tabShift = 15;
        style.fontScale = 2;
        style.showedParametersDispl = 7;
        style.leafColor = TextColor{0.16f, 0.6f, 0.05f, 1};
        style.activeAdd = TextColor{0.79f, 0.65f, 0.65f, 0.5f};
        style.valueColor = TextColor{0.4f, 0.22f, 0.5f, 1};
        style.backgroundDisplX = 3;
        style.backgroundDisplY = 5;
    }

    // A failed ASSERT here leaves this helper only; the calling test carries on.
    void Load(const std::string& text) { ASSERT_TRUE(tuning.LoadControlText(text)); }

    // The header is drawn first because Find searches backwards and relies on the tree's texts
    // being the later ones.
    void DrawAll()
    {
        tuning.Draw(sink, style);
        tuning.GetRoot().Draw(sink, style, 0, 0, " --------", tuning.GetCursorLine());
    }

    // The y at which the tree line stands, relative to the cursor line.
    float LineY(int line) const
    {
        return style.posY +
               static_cast<float>((line - tuning.GetCursorLine()) * kLineHeight) * style.fontScale;
    }

    TuningControl tuning;
    TuningDrawParams style;
    RecordingSink sink;
};
} // namespace

TEST_F(TuningDisplayTest, WithoutCursorLineTheWindowStartsAtTheRoot)
{
    // The % line opens A without moving the cursor.
    Load("A.x 1\n%A\n");
    style.enableBackground = true;
    tuning.Draw(sink, style);
    EXPECT_EQ(0, tuning.GetCursorLine());
    EXPECT_EQ(&tuning.GetRoot(), tuning.GetCursorNode());
    EXPECT_EQ(-1, tuning.GetCursorValueIndex());
    ASSERT_EQ(1u, sink.texts.size());
    EXPECT_EQ("", sink.texts[0].text);
    EXPECT_EQ(10.0f, sink.texts[0].x);
    EXPECT_EQ(240.0f - 9 * kLineHeight * 2, sink.texts[0].y);
    // The empty header still gets its background, only the margins wide.
    ASSERT_EQ(1u, sink.rects.size());
    const RecordingSink::Rect& r = sink.rects[0];
    // The text is 0 wide at x 10 and y 60. Margins of 3 and 5 give 7 to 13 across, and 60 - 5 to
    // 60 + 20 + 5 down.
    EXPECT_EQ((std::vector<int>{7, 55, 13, 85}),
              (std::vector<int>{r.left, r.top, r.right, r.bottom}));
}

TEST_F(TuningDisplayTest, WindowHoldsTheLinesWithinTheRadiusOfTheCursor)
{
    std::string text;
    for (int i = 0; i < 15; ++i)
        text += "l" + std::to_string(i) + " " + std::to_string(i) + " (int)\n";
    Load(text + "(l2)\n");
    ASSERT_EQ(3, tuning.GetCursorLine());
    EXPECT_EQ("l2", tuning.GetCursorPath());
    DrawAll();
    const std::map<float, std::string> lines = sink.Lines();
    // The header, then lines 0 to 10 of the tree.
    ASSERT_EQ(12u, lines.size());
    EXPECT_EQ("l2", lines.begin()->second);
    EXPECT_EQ(240.0f - 9 * kLineHeight * 2, lines.begin()->first);
    EXPECT_EQ("-  --------", lines.at(LineY(0)));
    // The highlighted line shows the step, here 1, where the others show "..".
    EXPECT_EQ("l2 = 2 (1)", lines.at(240.0f));
    EXPECT_EQ("l9 = 9 (..)", lines.at(LineY(10)));
    EXPECT_EQ(0u, lines.count(LineY(11)));
    // The cursor's line is highlighted: the addend is added, capped at 1, alpha 1.
    const RecordingSink::Text* name = sink.Find("l2");
    ASSERT_NE(nullptr, name);
    // Red is 0.16 + 0.79 = 0.95; green would be 0.6 + 0.65 = 1.25 and stops at 1.
    EXPECT_FLOAT_EQ(0.95f, name->color.r);
    EXPECT_FLOAT_EQ(1.0f, name->color.g);
    EXPECT_FLOAT_EQ(0.7f, name->color.b);
    EXPECT_FLOAT_EQ(1.0f, name->color.a);
    EXPECT_FLOAT_EQ(0.6f, sink.Find("l3")->color.g);
    EXPECT_EQ(10.0f + 15, name->x);
}

TEST_F(TuningDisplayTest, CursorLineOpensTheBranchesOnTheWay)
{
    Load("A.B.c 1 0.01 <0, 1>\nA.d 2\n(A.B.c)\n");
    EXPECT_TRUE(tuning.GetRoot().FindBranch("A")->IsExpanded());
    ASSERT_EQ(3, tuning.GetCursorLine());
    EXPECT_EQ("A.B.c", tuning.GetCursorPath());
    TuningControl::CLeaf& c = *tuning.GetRoot().FindLeafByPath({"A", "B", "c"});
    EXPECT_TRUE(c.selected);
    EXPECT_EQ(0, c.selectedValue);
    DrawAll();
    const std::map<float, std::string> lines = sink.Lines();
    EXPECT_EQ("A.B.c", lines.begin()->second);
    EXPECT_EQ("- A", lines.at(LineY(1)));
    EXPECT_EQ("- B", lines.at(LineY(2)));
    // Only the highlighted line shows the step and the range.
    EXPECT_EQ("c = 1.0000000000 (0.0099999998 [0.0000000000 - 1.0000000000])", lines.at(240.0f));
    EXPECT_EQ("d = 2.0000000000 (..)", lines.at(LineY(4)));
    EXPECT_EQ(10.0f + 3 * 15, sink.Find("c")->x);
}

TEST_F(TuningDisplayTest, CursorOnAnUnusedOrMissingNodeStaysOnTheRoot)
{
    // The three cases are a parameter marked unused, a missing leaf and a path whose branch is
    // missing.
    for (const char* cursor : {"(A.B.c)", "(none)", "(none.x)"})
    {
        TuningControl t;
        ASSERT_TRUE(t.LoadControlText(std::string("#A.B.c 1\nA.d 2\n") + cursor));
        EXPECT_EQ(0, t.GetCursorLine()) << cursor;
        EXPECT_EQ("", t.GetCursorPath()) << cursor;
        EXPECT_TRUE(t.GetRoot().selected) << cursor;
    }
    TuningControl t;
    ASSERT_TRUE(t.LoadControlText("#A.B.c 1\nA.d 2\n(A.B.c)"));
    // The branches on the way are opened even though the hidden parameter cannot take the cursor.
    EXPECT_TRUE(t.GetRoot().FindBranch("A")->IsExpanded());
    EXPECT_TRUE(t.GetRoot().FindBranch("A")->FindBranch("B")->IsExpanded());
}

TEST_F(TuningDisplayTest, ParameterShownLaterPushesTheCursorNodeDownKeepingTheWindow)
{
    Load("#A.a 1\nA.b 2\n%A\n(A.b)\n");
    ASSERT_EQ(2, tuning.GetCursorLine());
    tuning.GetValueRef("A.a");
    DrawAll();
    const std::map<float, std::string> lines = sink.Lines();
    EXPECT_EQ("a = 1.0000000000 (..)", lines.at(240.0f));
    // b is still the selected node and shows its step, though it now stands one line below the
    // window's centre.
    EXPECT_EQ("b = 2.0000000000 (1.0000000000)", lines.at(LineY(3)));
}

TEST_F(TuningDisplayTest, VectorValuesBoolsIntsAndEnums)
{
    Load("V[] 1; 2 (int)\n%V[]\nF 1 (bool)\nN 3 <0, > (int)\nE 0 {A = 0} {B = 1}\n"
         "W[] 5; 6\n(V)\n");
    DrawAll();
    std::map<float, std::string> lines = sink.Lines();
    // The vector's step is shown on its header; the value lines carry only index and value.
    EXPECT_EQ("- V (1)", lines.at(LineY(1)));
    EXPECT_EQ("[0] = 1", lines.at(LineY(2)));
    EXPECT_EQ("[1] = 2", lines.at(LineY(3)));
    EXPECT_EQ(10.0f + 2 * 15, sink.Find("[0] = ")->x);
    // A bool has neither a step nor dots after it, but the trailing space remains.
    EXPECT_EQ("F = true ", lines.at(LineY(4)));
    EXPECT_EQ("N = 3 (..)", lines.at(LineY(5)));
    // A collapsed vector shows only its header.
    EXPECT_EQ("+ W (..)", lines.at(LineY(7)));
    EXPECT_EQ(0u, lines.count(LineY(8)));

    // A step or bound that matches an enum entry is shown by its name.
    sink = RecordingSink();
    tuning.SelectNode({"E"}, 0);
    // An empty path leaves the cursor where it was, on E.
    tuning.SelectNode({}, 0);
    EXPECT_EQ("E", tuning.GetCursorPath());
    DrawAll();
    // The value 0 is named A and the step 1 is named B.
    EXPECT_EQ("E = A (B)", sink.Lines().at(240.0f));

    sink = RecordingSink();
    tuning.SelectNode({"N"}, 0);
    DrawAll();
    // The range given as <0, > has no upper bound, which is shown as "..".
    EXPECT_EQ("N = 3 (1 [0 - ..])", sink.Lines().at(240.0f));

    sink = RecordingSink();
    tuning.SelectNode({"V"}, 1);
    EXPECT_EQ(1, tuning.GetCursorValueIndex());
    DrawAll();
    lines = sink.Lines();
    EXPECT_EQ("- V (..)", lines.at(LineY(1)));
    EXPECT_EQ("[1] = 2", lines.at(240.0f));
    // Only the selected element is highlighted: its red is 0.4 + 0.79, capped at 1, while the
    // other element keeps 0.4.
    EXPECT_FLOAT_EQ(1.0f, sink.Find("2")->color.r);
    EXPECT_FLOAT_EQ(0.4f, sink.Find("1")->color.r);
}

TEST_F(TuningDisplayTest, BackgroundsBehindNamesAndWholeLines)
{
    Load("s 1\nv[] 1\n%v[]\n");
    style.enableBackground = true;
    style.fontScale = 1;
    tuning.GetRoot().Draw(sink, style, 0, 0, "r", tuning.GetCursorLine());
    // Root: one; scalar: name and whole line; vector header: the same; value line: one.
    ASSERT_EQ(6u, sink.rects.size());
    const RecordingSink::Rect& name = sink.rects[1];
    const RecordingSink::Rect& line = sink.rects[2];
    // "s" starts at x = 25 and is 6 wide; the line "s = 1.0000000000 (..)" is 21 characters.
    EXPECT_EQ((std::vector<int>{22, 245, 34, 265}),
              (std::vector<int>{name.left, name.top, name.right, name.bottom}));
    EXPECT_EQ(25 + 21 * kCharWidth + 3, line.right);
}
