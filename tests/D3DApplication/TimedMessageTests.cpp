// The timed on-screen messages on the debug clock -- their fades, delays, expiry and shadows --
// and the F1 help cascade built from the hot-key list with its early fade-out.
#include "OverlayTestApp.h"

#include "Utils/TuningControl.h"

namespace
{
class TimedMessageTest : public OverlayTest
{
protected:
    TimedMessageList& list = TimedMessageList::Instance();
    Font font; // empty: texts queue without a device and measure 0
    CachedText text{font};

    // Draws the list at that time; the number of texts it queued.
    size_t DrawAt(float seconds)
    {
        SetTime(seconds);
        text.Clear();
        list.Draw(text);
        return text.GetItems().size();
    }
};

class HotKeyHelpTest : public OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        app->UseLayoutSizedScreen();
        app->m_fFontScale = 0.75f;
        TuningControl& tuning = app->GetTuningControl();
        tuning.GetValueRef("LogoColorR") = 491; // 235 modulo 256
        tuning.GetValueRef("LogoColorG") = 102;
        tuning.GetValueRef("LogoColorB") = 77;
        app->AddTestHotKey(VK_F1, "F1", "- Help");
        app->AddTestHotKey('M', "M", "- Mute");
        app->AddTestHotKey('Q', "Q", ""); // takes no line
        app->AddTestHotKey('P', "P", "- Take a screenshot to My Pictures");
        app->AddTestHotKey('S', "S", "- Open settings");
    }

    // F1, at that time.
    void PressF1At(float seconds)
    {
        SetTime(seconds);
        app->ShowHotKeyHelp();
    }

    std::vector<float> StartTimes()
    {
        std::vector<float> times;
        for (const TimedMessage& message : TimedMessageList::Instance().GetMessages())
            times.push_back(message.startTime);
        return times;
    }
};
} // namespace

TEST_F(TimedMessageTest, FadesInAndOutOverItsDuration)
{
    list.Add("Hello", D3DXVECTOR2(10, 20), D3DXCOLOR(1, 1, 1, 1), 1.0f, 0.0f, 1.0f);
    const struct
    {
        float time;
        size_t texts;
        int opacity;
    } cases[] = {
        {0.0f, 0, 0},     // not started
        {0.125f, 2, 127}, // half faded in
        {0.5f, 2, 255},   // fully shown
        {0.875f, 2, 127}, // half faded out
        {1.0f, 0, 127},   // at its duration: not drawn, still listed
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(c.texts, DrawAt(c.time));
        ASSERT_EQ(1u, list.GetMessages().size());
        EXPECT_EQ(c.opacity, list.GetMessages().front().opacity);
    }
    EXPECT_EQ(0u, DrawAt(1.0625f));
    EXPECT_TRUE(list.GetMessages().empty());
}

TEST_F(TimedMessageTest, AShortMessageNeverReachesFullOpacity)
{
    list.Add("Brief", D3DXVECTOR2(0, 0), D3DXCOLOR(1, 1, 1, 1), 1.0f, 0.0f, 0.4f);
    // Both fades apply from 0.15 s to 0.25 s and multiply: 0.75 x 0.85.
    DrawAt(0.1875f);
    EXPECT_NEAR(162, list.GetMessages().front().opacity, 1);
    // Then only the fade-out: 0.1 s of 0.25 s left.
    DrawAt(0.3f);
    EXPECT_NEAR(102, list.GetMessages().front().opacity, 1);
}

TEST_F(TimedMessageTest, ADelayedMessageWaitsForItsStart)
{
    SetTime(2.0f);
    list.Add("Later", D3DXVECTOR2(0, 0), D3DXCOLOR(1, 1, 1, 0.5f), 1.0f, 0.5f, 1.0f);
    EXPECT_EQ(0u, DrawAt(2.25f));
    EXPECT_EQ(0, list.GetMessages().front().opacity);
    EXPECT_EQ(2u, DrawAt(3.0f));
    // Its own alpha scales the opacity.
    EXPECT_EQ(127, list.GetMessages().front().opacity);
}

TEST_F(TimedMessageTest, TheTextSitsTheShadowShiftAboveItsBlackShadow)
{
    list.m_fShadowShiftX = 2;
    list.m_fShadowShiftY = 3;
    list.Add("Shadowed", D3DXVECTOR2(100, 50), D3DXCOLOR(1, 0.5f, 0.25f, 1), 2.0f, 0.0f, 1.0f);
    ASSERT_EQ(2u, DrawAt(0.5f));
    const CachedText::TextItem& shadow = text.GetItems()[0];
    const CachedText::TextItem& coloured = text.GetItems()[1];
    EXPECT_FLOAT_EQ(100.5f, shadow.x);
    EXPECT_FLOAT_EQ(50.5f, shadow.y);
    EXPECT_EQ(D3DXCOLOR(0, 0, 0, 1), shadow.colour);
    EXPECT_FLOAT_EQ(98.5f, coloured.x);
    EXPECT_FLOAT_EQ(47.5f, coloured.y);
    EXPECT_EQ(D3DXCOLOR(1, 0.5f, 0.25f, 1), coloured.colour);
    EXPECT_FLOAT_EQ(2.0f, coloured.scale);
}

TEST_F(TimedMessageTest, TheHelpOpacityIsThatOfTheFirstMessage)
{
    EXPECT_EQ(0, app->GetHelpOpacity());
    list.Add("First", D3DXVECTOR2(0, 0), D3DXCOLOR(1, 1, 1, 1), 1.0f, 0.0f, 1.0f);
    list.Add("Second", D3DXVECTOR2(0, 0), D3DXCOLOR(1, 1, 1, 1), 1.0f, 0.25f, 1.0f);
    DrawAt(0.5f);
    EXPECT_EQ(255, app->GetHelpOpacity());
}

TEST_F(HotKeyHelpTest, F1ShowsACascadeOfLines)
{
    EXPECT_TRUE(app->OnHotKey(VK_F1));
    const std::list<TimedMessage>& messages = TimedMessageList::Instance().GetMessages();
    ASSERT_EQ(8u, messages.size());
    const struct
    {
        const char* text;
        float x, y, start, duration;
    } expected[] = {
        {"F1", 37, 100, 0.0f, 7.0f}, {"- Help", 57, 100, 0.0f, 7.0f},
        {"M", 37, 117, 0.1f, 6.75f}, {"- Mute", 57, 117, 0.1f, 6.75f},
        {"P", 37, 134, 0.2f, 6.5f},  {"- Take a screenshot to My Pictures", 57, 134, 0.2f, 6.5f},
        {"S", 37, 151, 0.3f, 6.25f}, {"- Open settings", 57, 151, 0.3f, 6.25f},
    };
    size_t i = 0;
    for (const TimedMessage& message : messages)
    {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(expected[i].text, message.text);
        EXPECT_FLOAT_EQ(expected[i].x, message.position.x);
        EXPECT_FLOAT_EQ(expected[i].y, message.position.y);
        EXPECT_FLOAT_EQ(expected[i].start, message.startTime);
        EXPECT_FLOAT_EQ(expected[i].duration, message.duration);
        EXPECT_EQ(D3DXCOLOR(235 / 255.0f, 102 / 255.0f, 77 / 255.0f, 1.0f), message.colour);
        EXPECT_FLOAT_EQ(0.75f, message.scale);
        ++i;
    }
}

TEST_F(HotKeyHelpTest, F1AgainFadesTheHelpOutOnlyWhenFullyShown)
{
    PressF1At(0.0f);
    const std::vector<float> built = StartTimes();

    // The last line is still fading in until 0.4 + 0.25 s.
    PressF1At(0.5f);
    EXPECT_EQ(built, StartTimes());

    // Fully shown: every line moves on by 6.0 - (2.0 - 0.65) - 0.25 = 4.4 s.
    PressF1At(2.0f);
    const std::vector<float> moved = StartTimes();
    ASSERT_EQ(built.size(), moved.size());
    for (size_t i = 0; i < moved.size(); ++i)
        EXPECT_NEAR(built[i] - 4.4f, moved[i], 1e-5f);
    // The lowest line is now fading out, the top one still shown.
    TimedMessageList& list = TimedMessageList::Instance();
    Font font;
    CachedText text(font);
    list.Draw(text);
    EXPECT_LT(list.GetMessages().back().opacity, 255);
    EXPECT_EQ(255, list.GetMessages().front().opacity);

    // Already fading out: nothing changes.
    PressF1At(2.1f);
    EXPECT_EQ(moved, StartTimes());
}

TEST_F(HotKeyHelpTest, F1AfterSevenSecondsShowsTheHelpAnew)
{
    PressF1At(0.0f);
    PressF1At(6.9f); // fading out: nothing
    EXPECT_EQ(8u, StartTimes().size());
    PressF1At(7.5f);
    const std::vector<float> times = StartTimes();
    ASSERT_EQ(16u, times.size());
    EXPECT_FLOAT_EQ(7.5f, times[8]);
    EXPECT_FLOAT_EQ(7.8f, times[15]);
}
