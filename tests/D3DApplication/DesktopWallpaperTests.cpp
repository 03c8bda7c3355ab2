// The overlay wallpaper's desktop settings on stand-in settings: what is saved, what the wallpaper
// sets, the key colour through the renderer, and a restore that keeps whatever the user changed
// meanwhile.
#include "D3DApplication/DesktopWallpaper.h"
#include "DesktopWallpaperFakes.h"

#include <gtest/gtest.h>
#include <optional>

namespace
{
// Checks DesktopWallpaper by giving it settings held in memory and reading back the public fields
// it changed. Each test builds its own FakeDesktopSettings and passes it to the wallpaper's
// constructor, so no state passes from one test to the next. ApplyKeyColour succeeds only once
// UseRenderer has attached a renderer, and RestoreDesktopSettings only after SaveDesktopSettings.
// The two constants repeat the starting values of the fake, so equality with them means that a
// setting was left alone or put back.
const std::string kUserWallpaper = "C:\\Users\\me\\Pictures\\lake.bmp";
const COLORREF kUserColour = 0x00563412;

// Keeps the trailing backslash, so a file name can be appended directly: "C:\bin\tests.exe" gives
// "C:\bin\". Without any backslash, npos + 1 wraps to 0 and the result is empty.
std::string ProgramDirectory()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string text = path;
    return text.substr(0, text.find_last_of('\\') + 1);
}
} // namespace

TEST(DesktopWallpaper, NamesTheBitmapBesideTheProgram)
{
    FakeDesktopSettings settings;
    DesktopWallpaper wallpaper(settings);
    EXPECT_EQ(ProgramDirectory() + "Background.bmp", wallpaper.GetBackgroundBitmap());
}

TEST(DesktopWallpaper, BackgroundStretchesTheBitmapAndRepaints)
{
    FakeDesktopSettings settings;
    DesktopWallpaper wallpaper(settings);
    EXPECT_EQ(S_OK, wallpaper.ApplyWallpaperBackground());
    // The fake starts at "0", so "2" can only come from the call under test.
    EXPECT_EQ("2", settings.style);
    EXPECT_EQ(wallpaper.GetBackgroundBitmap(), settings.wallpaper);
    EXPECT_EQ(1, settings.repaints);
    // The colour waits for the key colour, which needs a picture in the overlay first.
    EXPECT_EQ(kUserColour, settings.colour);
}

TEST(DesktopWallpaper, KeyColourGoesToTheRendererAndTheBackground)
{
    FakeDesktopSettings settings;
    DesktopWallpaper wallpaper(settings);
    RecordingDesktopRenderer renderer(2, 2);
    EXPECT_EQ(E_FAIL, wallpaper.ApplyKeyColour());
    // coloursSet counts successful writes, so 0 shows that the background was not written at all,
    // not even with its old value.
    EXPECT_EQ(0, settings.coloursSet);

    wallpaper.UseRenderer(&renderer);
    EXPECT_TRUE(wallpaper.IsActive());
    EXPECT_EQ(S_OK, wallpaper.ApplyKeyColour());
    // The red and blue bytes of 0x100010 are equal, so the same number is the same colour as a
    // Direct3D DWORD and as a COLORREF, which store these two bytes in opposite order.
    EXPECT_EQ(std::vector<DWORD>{0x100010}, renderer.shown);
    EXPECT_EQ(static_cast<COLORREF>(0x100010), settings.colour);
    EXPECT_EQ(static_cast<COLORREF>(0x100010), wallpaper.GetKeyColour());
}

TEST(DesktopWallpaper, KeyColourStopsAtAFailure)
{
    struct Case
    {
        const char* name;
        HRESULT showAnswer;
        bool colourWritable;
        HRESULT expected;
        int coloursSet;
    };
    // S_FALSE passes SUCCEEDED, yet it must come back unchanged and stop the colour from being
    // set: only an exact S_OK from Show leads on to the background. In the last row Show succeeds
    // and the refused colour becomes E_FAIL.
    const Case cases[] = {
        {"the overlay refuses to show", E_UNEXPECTED, true, E_UNEXPECTED, 0},
        {"the overlay shows with a warning", S_FALSE, true, S_FALSE, 0},
        {"the system colour cannot be set", S_OK, false, E_FAIL, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeDesktopSettings settings;
        settings.colourWritable = c.colourWritable;
        DesktopWallpaper wallpaper(settings);
        RecordingDesktopRenderer renderer(2, 2);
        renderer.showAnswer = c.showAnswer;
        wallpaper.UseRenderer(&renderer);
        EXPECT_EQ(c.expected, wallpaper.ApplyKeyColour());
        EXPECT_EQ(c.coloursSet, settings.coloursSet);
        EXPECT_EQ(kUserColour, settings.colour);
    }
}

TEST(DesktopWallpaper, ReleasedRendererTakesNoKeyColour)
{
    FakeDesktopSettings settings;
    DesktopWallpaper wallpaper(settings);
    RecordingDesktopRenderer renderer(2, 2);
    wallpaper.UseRenderer(&renderer);
    wallpaper.ReleaseRenderer();
    EXPECT_EQ(nullptr, wallpaper.GetRenderer());
    EXPECT_EQ(E_FAIL, wallpaper.ApplyKeyColour());
    EXPECT_TRUE(renderer.shown.empty());
}

TEST(DesktopWallpaper, RestoreWithoutSaveTouchesNothing)
{
    FakeDesktopSettings settings;
    // The style the wallpaper itself applies, so the desktop looks as if there were something to
    // undo. Only the absence of a save may decide here.
    settings.style = "2";
    DesktopWallpaper wallpaper(settings);
    EXPECT_EQ(E_FAIL, wallpaper.RestoreDesktopSettings());
    EXPECT_EQ("2", settings.style);
    EXPECT_TRUE(settings.wallpapersSet.empty());
}

TEST(DesktopWallpaper, RestoreKeepsWhatTheUserChanged)
{
    // An empty optional means that the user left that setting alone. A special value could not say
    // so, since an empty style and the colour 0 are both possible settings.
    struct Case
    {
        const char* name;
        std::string savedStyle;
        // What the user set while the wallpaper ran.
        std::optional<std::string> userStyle;
        std::optional<std::string> userWallpaper;
        std::optional<COLORREF> userColour;
        std::string style;
        std::string wallpaper;
        COLORREF colour;
        // The wallpapers the restore set, in order.
        std::vector<std::string> set;
    };
    const std::string mine = "C:\\Users\\me\\Pictures\\new.jpg";
    // Each setting is judged separately. With "0" saved and new.jpg chosen, the style goes from
    // "2" back to "0" and no wallpaper is set. With "2" saved, the style stays "2" and new.jpg is
    // set once more.
    const Case cases[] = {
        {"untouched", "0", {}, {}, {}, "0", kUserWallpaper, kUserColour, {kUserWallpaper}},
        {"untouched, no style before",
         "",
         {},
         {},
         {},
         "",
         kUserWallpaper,
         kUserColour,
         {kUserWallpaper}},
        {"new wallpaper", "0", {}, mine, {}, "0", mine, kUserColour, {}},
        {"new wallpaper, stretched before as well",
         "2",
         {},
         mine,
         {},
         "2",
         mine,
         kUserColour,
         {mine}},
        {"new style",
         "0",
         std::string("10"),
         {},
         {},
         "10",
         kUserWallpaper,
         kUserColour,
         {kUserWallpaper}},
        {"new colour",
         "0",
         {},
         {},
         COLORREF(0x0000FF00),
         "0",
         kUserWallpaper,
         0x0000FF00,
         {kUserWallpaper}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeDesktopSettings settings;
        settings.style = c.savedStyle;
        DesktopWallpaper wallpaper(settings);
        RecordingDesktopRenderer renderer(2, 2);
        wallpaper.UseRenderer(&renderer);
        // Has to precede the two Apply calls, or the wallpaper's own style, bitmap and colour
        // would be saved as the user's.
        ASSERT_EQ(S_OK, wallpaper.SaveDesktopSettings());
        wallpaper.ApplyWallpaperBackground();
        wallpaper.ApplyKeyColour();
        // The user's changes are written straight to the fields, so they do not show up in
        // wallpapersSet.
        if (c.userStyle)
            settings.style = *c.userStyle;
        if (c.userWallpaper)
            settings.wallpaper = *c.userWallpaper;
        if (c.userColour)
            settings.colour = *c.userColour;
        // Drops the entry that ApplyWallpaperBackground made, which leaves only what the restore
        // sets.
        settings.wallpapersSet.clear();

        EXPECT_EQ(S_OK, wallpaper.RestoreDesktopSettings());
        EXPECT_EQ(c.style, settings.style);
        EXPECT_EQ(c.wallpaper, settings.wallpaper);
        EXPECT_EQ(c.colour, settings.colour);
        EXPECT_EQ(c.set, settings.wallpapersSet);
    }
}
