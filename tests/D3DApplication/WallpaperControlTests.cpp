// The wallpaper's control: the tray menu's table, the sounds and music switches with their
// registry values, the autostart value, the menu commands through the window procedure, the
// watch on the user's desktop wallpaper, and the pause while a screensaver runs.
#include "D3DApplication/MusicPlayer.h"
#include "D3DApplication/ScreensaverApp.h"
#include "D3DApplication/SoundDevice.h"
#include "D3DApplication/TrayMenu.h"
#include "D3DApplicationTestAccess.h"

#include "Support/TempDirectory.h"
#include "Support/TestDevice.h"
#include "Utils/Utils.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace
{
// The title also ends the registry key that TearDown deletes, so it must not match the title of an
// installed product, whose settings would then be deleted.
const char kTestTitle[] = "Wallpaper Control Test";
const char kMakerKey[] = "Software\\Vantorelle";
const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// This is the value the application itself reads and writes, in the current user's real autostart
// key. A test that touches it needs a SavedValue first.
const char kRunValue[] = "VantorelleAnimatedWallpaper";
const char kDesktopKey[] = "Control Panel\\Desktop";

// A failed read comes back as nullopt and an empty text as an empty string. The autostart tests
// depend on the difference: a missing value and an emptied one mean different things there.
std::optional<std::string> ReadText(HKEY hive, const std::string& key, const char* name)
{
    std::string text;
    if (FAILED(RegReadString(hive, key.c_str(), name, text, true)))
        return std::nullopt;
    return text;
}

// A key that cannot be opened and a value that is already missing both pass silently, so tests can
// call this just to be sure that they start without the value.
void DeleteValue(HKEY hive, const char* key, const char* name)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(hive, key, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(handle, name);
    RegCloseKey(handle);
}

// A registry value as it was before the test, put back after it.
class SavedValue
{
public:
    // The present text is read here, so the object has to be declared before the test's first
    // write. Key and name are kept as pointers without a copy and must outlive the object; the
    // constants and literals passed in this file do.
    SavedValue(HKEY hive, const char* key, const char* name)
        : m_Hive(hive), m_Key(key), m_Name(name), m_Text(ReadText(hive, key, name))
    {
    }
    // A value that was missing is deleted again, not written as an empty text. As a destructor
    // this also runs when an ASSERT leaves the test early.
    ~SavedValue()
    {
        if (m_Text)
            RegWriteString(m_Hive, m_Key, m_Name, *m_Text, true);
        else
            DeleteValue(m_Hive, m_Key, m_Name);
    }
    // A copy would put the value back a second time, at the end of its own life.
    SavedValue(const SavedValue&) = delete;
    SavedValue& operator=(const SavedValue&) = delete;

private:
    HKEY m_Hive;
    const char* m_Key;
    const char* m_Name;
    std::optional<std::string> m_Text;
};

// A short silent PCM wave, for a music track that plays through DirectSound.
std::string SilentWave()
{
    // The RIFF format stores numbers with the low byte first, whatever the machine's own order:
    // 22050 is 0x5622 and goes out as 22 56 00 00.
    auto put32 = [](std::string& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto put16 = [](std::string& out, uint16_t v)
    {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    };
    // 2205 samples at 22050 a second last a tenth of a second; at two bytes a sample the data is
    // 4410 bytes.
    const uint32_t rate = 22050, samples = 2205;
    std::string format, wave = "WAVE";
    // The fields of the format chunk in their fixed order: PCM, one channel, samples a second,
    // bytes a second (44100), bytes a sample frame (2) and bits a sample (16). Together they make
    // 16 bytes, the size written before them.
    put16(format, 1);
    put16(format, 1);
    put32(format, rate);
    put32(format, rate * 2);
    put16(format, 2);
    put16(format, 16);
    wave += "fmt ";
    put32(wave, static_cast<uint32_t>(format.size()));
    wave += format + "data";
    put32(wave, samples * 2);
    wave += std::string(samples * 2, '\0');
    // The RIFF size counts all that follows it, from the word WAVE on, which is why the wave text
    // starts with that word. Here it is 4 + 8 + 16 + 8 + 4410 = 4446 bytes.
    std::string riff = "RIFF";
    put32(riff, static_cast<uint32_t>(wave.size()));
    return riff + wave;
}

// A wallpaper application drawing behind the desktop icons, with a window of its own on the
// shared test device, under a product key of its own. The window is a child of a hidden window:
// it is shown and hidden as the wallpaper's window is, without the wait of the display for a
// top-level window that goes away.
class WallpaperTestApp : public CScreensaverApp
{
public:
    // The base class has already handled the command line when this body runs. The title is set
    // before SetDefaultSettings because the product key that the tests read and delete ends in
    // that title.
    explicit WallpaperTestApp(const std::string& commandLine = "/w") : CScreensaverApp(commandLine)
    {
        m_strTitle = kTestTitle;
        m_strWallpaperTitle = "Wallpaper test";
        m_hParent = CreateWindowA("STATIC", "Wallpaper test", WS_POPUP, 0, 0, 16, 16, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
        // The child has the visible style from the start while its parent is never shown, so
        // nothing appears on the screen, yet Stop and Start have a style bit to change.
        D3DApplicationTestAccess::SetWindow(
            *this, CreateWindowA("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 16, 16, m_hParent,
                                 nullptr, GetModuleHandleA(nullptr), nullptr));
        D3DApplicationTestAccess::UseDevice(*this, TestDevice::Get().Device());
        D3DApplicationTestAccess::SetRenderToDesktop(*this, true);
        D3DApplicationTestAccess::SetActive(*this, true);
        SetDefaultSettings();
    }
    // The sounds go first, and the shared device is taken from the application before the base
    // class destructor runs. Destroying the parent window destroys the child as well. The quit and
    // pause events are closed here, so a test that puts its own handles into those members must
    // not close them itself.
    ~WallpaperTestApp() override
    {
        ReleaseSounds();
        D3DApplicationTestAccess::UseDevice(*this, nullptr);
        DestroyWindow(m_hParent);
        if (m_hDesktopChangeEvent)
            CloseHandle(m_hDesktopChangeEvent);
        if (m_hDesktopKey)
            RegCloseKey(m_hDesktopKey);
        for (HANDLE event : {m_hQuitEvent, m_hPauseEvent})
        {
            if (event)
                CloseHandle(event);
        }
    }

    void InitScene() override {}
    void ReleaseScene() override {}
    void RenderScene() override {}

    // The message goes straight to the procedure and not through the queue, so its effects can be
    // checked as soon as this returns.
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return MsgProc(GetMainWindow(), message, wParam, lParam);
    }

    // A poll after the once-a-second wait for the wallpaper's checks has passed.
    void PollLater()
    {
        // Moving the last check 1.5 seconds into the past makes the once-a-second checks due at
        // once, without a sleep in the test.
        m_LastWallpaperCheck = timeGetTime() - 1500;
        PollEvents();
    }

    // The style bit is read directly because IsWindowVisible also asks the parents, and the hidden
    // parent would make it answer false at all times.
    bool WindowShown() const
    {
        return (GetWindowLongA(GetMainWindow(), GWL_STYLE) & WS_VISIBLE) != 0;
    }

    // The WM_CLOSE is removed from the queue but never dispatched, so the window survives for
    // further checks. The answer is true only if drawing has stopped as well; a waiting message is
    // taken out even when the answer is false.
    bool TakeCloseRequest()
    {
        MSG msg;
        return PeekMessageA(&msg, GetMainWindow(), WM_CLOSE, WM_CLOSE, PM_REMOVE) != FALSE &&
               !IsActive();
    }

    using CScreensaverApp::m_bMusicReady;
    using CScreensaverApp::m_bPaused;
    using CScreensaverApp::m_bRunAtStartup;
    using CScreensaverApp::m_bRunAtStartupChanged;
    using CScreensaverApp::m_bSoundsReady;
    using CScreensaverApp::m_hDesktopChangeEvent;
    using CScreensaverApp::m_hPauseEvent;
    using CScreensaverApp::m_hQuitEvent;
    using CScreensaverApp::m_pMusicPlayer;
    using CScreensaverApp::m_strSavedDesktopWallpaper;
    using CScreensaverApp::MuteSoundsForWallpaper;
    using CScreensaverApp::WatchDesktop;

private:
    HWND m_hParent = nullptr;
};

class WallpaperControlTest : public ::testing::Test
{
protected:
    // The application ends before its key is deleted, so nothing it might still write on the way
    // out is left behind. The result of the deletion is ignored, since many tests never create the
    // key.
    void TearDown() override
    {
        app.reset();
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, ProductKey().c_str(), KEY_WOW64_64KEY, 0);
    }

    static std::string ProductKey() { return std::string(kMakerKey) + "\\" + kTestTitle; }
    std::optional<std::string> Setting(const char* name)
    {
        return ReadText(HKEY_LOCAL_MACHINE, ProductKey(), name);
    }

    // GoogleTest builds a new fixture for each test, so each one starts with a fresh application,
    // already made when SetUp runs.
    std::unique_ptr<WallpaperTestApp> app = std::make_unique<WallpaperTestApp>();
};

// This stands in for the translation: the brackets show which texts went through it. Separators
// are expected as an empty text without brackets, so they must not be translated.
std::string Bracketed(const std::string& text)
{
    return "[" + text + "]";
}
} // namespace

// --- The menu ----------------------------------------------------------------------

TEST(TrayMenu, ItemsComeInTheirOrderWithTranslatedTexts)
{
    // Separators are the rows without an id.
    const struct
    {
        // The ids are written as plain numbers and not as the kTray constants, so a changed
        // constant fails the test.
        const char* text;
        UINT id;
    } expected[] = {{"[Start]", 1002},
                    {"[Stop]", 1003},
                    {"", 0},
                    {"[Restart]", 1007},
                    {"", 0},
                    {"[Enable sounds]", 1008},
                    {"[Enable music]", 1009},
                    {"", 0},
                    {"[Settings...]", 1004},
                    {"", 0},
                    {"[Run at Windows startup]", 1006},
                    {"", 0},
                    {"[Exit]", 1001}};
    const std::vector<TrayMenuItem> items = BuildTrayMenuItems(TrayMenuStates(), Bracketed);
    ASSERT_EQ(13u, items.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].text, items[i].text);
        EXPECT_EQ(expected[i].id, items[i].id);
        EXPECT_EQ(expected[i].id == 0, (items[i].flags & MF_SEPARATOR) != 0);
    }
}

TEST(TrayMenu, StatesGreyAndCheckTheirItems)
{
    // The flags are compared for equality, so a greyed item must carry both bits and nothing more.
    // MF_STRING is zero, which makes 0 in the table an ordinary item that is enabled and
    // unchecked.
    const UINT greyed = MF_GRAYED | MF_DISABLED;
    const struct
    {
        TrayMenuStates states;
        UINT start, stop, sounds, music, autostart;
    } cases[] = {
        {{true, false, false, false}, greyed, 0, 0, 0, 0},
        {{false, false, false, false}, 0, greyed, 0, 0, 0},
        {{true, true, false, false}, greyed, 0, MF_CHECKED, 0, 0},
        {{false, false, true, false}, 0, greyed, 0, MF_CHECKED, 0},
        {{true, false, false, true}, greyed, 0, 0, 0, MF_CHECKED},
        {{false, true, true, true}, 0, greyed, MF_CHECKED, MF_CHECKED, MF_CHECKED},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.states.active << c.states.sounds << c.states.music
                                        << c.states.runAtStartup);
        const std::vector<TrayMenuItem> items = BuildTrayMenuItems(c.states, Bracketed);
        ASSERT_EQ(13u, items.size());
        EXPECT_EQ(c.start, items[0].flags);
        EXPECT_EQ(c.stop, items[1].flags);
        EXPECT_EQ(c.sounds, items[5].flags);
        EXPECT_EQ(c.music, items[6].flags);
        EXPECT_EQ(c.autostart, items[10].flags);
        // Restart, Settings and Exit stay plain text items in every combination of states.
        for (size_t i : {3u, 8u, 12u})
            EXPECT_EQ(UINT(MF_STRING), items[i].flags) << i;
    }
}

// --- Sounds and music ---------------------------------------------------------------

namespace
{
// One switch of the wallpaper's sounds or music, seen through the muted state of what it mutes.
struct MuteSwitch
{
    // The setting's name also decides which menu method ExpectSwitchTable calls. The toggle only
    // flips the muted state, without touching the setting, and muted reads the state back from the
    // sound itself.
    const char* setting;
    std::function<void()> toggle;
    std::function<bool()> muted;
};

// Whether a switch that starts in the given state, running or stopped, writes its new value and
// mutes at once or at the next Start as a listener expects.
void ExpectSwitchTable(WallpaperTestApp& app, const MuteSwitch& sw,
                       const std::function<std::optional<std::string>()>& written)
{
    // Each row starts from the setting given and flips it. In the last row the sounds are switched
    // on while stopped: 1 is written at once, the sound stays muted, and only StartWallpaper makes
    // it heard.
    const struct
    {
        bool active;
        int setting;
        const char* text; // the value written
        bool mutedAfter;  // right after the switch
        bool mutedAfterStart;
    } cases[] = {
        {true, 1, "2: 0", true, true},
        {true, 0, "2: 1", false, false},
        // Stopped, nothing is heard until Start, which plays only what is switched on.
        {false, 1, "2: 0", true, true},
        {false, 0, "2: 1", true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << sw.setting << " active " << c.active << " from " << c.setting);
        // The row before has left the setting flipped and perhaps the sound muted, so both are set
        // afresh here.
        app.SetIntDefault(sw.setting, c.setting);
        // As the device objects' set-up leaves them, then as the menu's Stop does.
        D3DApplicationTestAccess::SetActive(app, true);
        // The toggle flips whatever state it finds, so it is called only on a muted sound. Each
        // row then starts unmuted, before the setting is applied.
        if (sw.muted())
            sw.toggle();
        app.MuteSoundsForWallpaper();
        if (!c.active)
            app.StopWallpaper();

        // The name is a char pointer; without the std::string the comparison would be between
        // addresses and not texts.
        if (std::string(sw.setting) == "SoundsInWallpaper")
            app.ToggleSoundsInWallpaper();
        else
            app.ToggleMusicInWallpaper();

        EXPECT_EQ(c.text, written().value_or("(none)"));
        EXPECT_EQ(c.setting ? 0 : 1, app.GetIntSetting(sw.setting));
        EXPECT_EQ(c.mutedAfter, sw.muted());
        // In the first two rows the wallpaper is already running, so this also checks that a Start
        // too many leaves the muted state alone.
        app.StartWallpaper();
        EXPECT_EQ(c.mutedAfterStart, sw.muted());
    }
}
} // namespace

// No real sounds are loaded: the ready flag is set by hand and a bare SoundObject shows the
// result. ToggleMuteAll is static and reaches that object without being given it.
TEST_F(WallpaperControlTest, TheSoundsSwitchWritesItsValueAndMutesNowOrAtStart)
{
    app->m_bSoundsReady = true;
    SoundObject sound;
    const MuteSwitch sw = {"SoundsInWallpaper", [] { SoundObject::ToggleMuteAll(); },
                           [&sound] { return sound.m_bMuted != 0; }};
    ExpectSwitchTable(*app, sw, [this] { return Setting("SoundsInWallpaper"); });
}

TEST_F(WallpaperControlTest, TheMusicSwitchWritesItsValueAndMutesNowOrAtStart)
{
    // A DirectSound device left by an earlier test is used again. On a machine without one the
    // test is skipped rather than failed, since the track could not be made.
    if (!g_pDS && FAILED(InitDirectSound(app->GetMainWindow())))
        GTEST_SKIP() << "no sound device";
    TempDirectory folder;
    const std::string wave = folder.Write("music.wav", SilentWave());
    app->m_pMusicPlayer = new CMusicPlayer();
    ASSERT_TRUE(app->m_pMusicPlayer->AddTrack(wave, CMusicPlayer::kWaveTrack));
    app->m_bMusicReady = true;
    // The scene sounds stay out of it: the track's sound is one of them.
    app->m_bSoundsReady = false;
    CMusicPlayer* player = app->m_pMusicPlayer;
    // The toggle goes through the player, but the state is read from the sound of its only track,
    // so the check covers the way from the player down to the sound.
    const MuteSwitch sw = {"MusicInWallpaper", [player] { player->ToggleMute(); },
                           [player] { return player->GetTrack(0)->m_pSound->m_bMuted != 0; }};
    ExpectSwitchTable(*app, sw, [this] { return Setting("MusicInWallpaper"); });
}

// The default of 0 is only held by the application, so a value in the registry could come only
// from the switch. With no player it must neither flip the setting nor write it.
TEST_F(WallpaperControlTest, TheMusicSwitchWithoutAPlayerDoesNothing)
{
    app->SetIntDefault("MusicInWallpaper", 0);
    app->ToggleMusicInWallpaper();
    EXPECT_EQ(0, app->GetIntSetting("MusicInWallpaper"));
    EXPECT_EQ(std::nullopt, Setting("MusicInWallpaper"));
}

// If the second Stop toggled the mute again, the sounds would come back while the wallpaper is
// hidden, and the next Start would silence them.
TEST_F(WallpaperControlTest, ASecondStopLeavesTheSoundsMuted)
{
    app->m_bSoundsReady = true;
    app->SetIntDefault("SoundsInWallpaper", 1);
    SoundObject sound;
    app->StopWallpaper();
    app->StopWallpaper();
    EXPECT_EQ(1, sound.m_bMuted);
    app->StartWallpaper();
    EXPECT_EQ(0, sound.m_bMuted);
}

// --- The autostart value ---------------------------------------------------------------

TEST_F(WallpaperControlTest, TheAutostartValueCountsOnWhenItIsTheCommandInAnyCase)
{
    SavedValue saved(HKEY_CURRENT_USER, kRunKey, kRunValue);
    std::string shouted = BuildWallpaperCommandLine();
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a path with accented letters can hold.
    for (char& c : shouted)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // Where a value is present, the state before is the opposite of the one expected, so a read
    // that did nothing would fail. Where the value is missing, both states must stay as they were.
    const struct
    {
        const char* name;
        std::optional<std::string> value; // none: the value is missing
        bool before;
        bool after;
    } cases[] = {
        {"the command", BuildWallpaperCommandLine(), false, true},
        {"the command in capitals", shouted, false, true},
        {"an empty text", std::string(), true, false},
        {"another program", std::string("\"C:\\other.exe\" /w"), true, false},
        {"missing, on", std::nullopt, true, true},
        {"missing, off", std::nullopt, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.value)
            ASSERT_EQ(S_OK, RegWriteString(HKEY_CURRENT_USER, kRunKey, kRunValue, *c.value, true));
        else
            DeleteValue(HKEY_CURRENT_USER, kRunKey, kRunValue);
        app->m_bRunAtStartup = c.before;
        app->ReadRunAtStartup();
        EXPECT_EQ(c.after, app->m_bRunAtStartup);
        // Reading the value is not a choice by the user, so it must not raise the changed flag.
        EXPECT_FALSE(app->m_bRunAtStartupChanged);
    }
}

// A number under this name is not the same as another program's text: the text switches the state
// off, while the number must leave it on.
TEST_F(WallpaperControlTest, AnAutostartValueOfAnotherTypeChangesNothing)
{
    SavedValue saved(HKEY_CURRENT_USER, kRunKey, kRunValue);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0,
                                             KEY_SET_VALUE, nullptr, &key, nullptr));
    const DWORD number = 1;
    RegSetValueExA(key, kRunValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof(number));
    RegCloseKey(key);
    app->m_bRunAtStartup = true;
    app->ReadRunAtStartup();
    EXPECT_TRUE(app->m_bRunAtStartup);
}

// The test begins with the value missing and the state off, so the first command switches it on
// and the second off. The last read must give an empty string; nullopt would mean that the value
// had been deleted.
TEST_F(WallpaperControlTest, TheAutostartCommandWritesTheCommandThenAnEmptyText)
{
    SavedValue saved(HKEY_CURRENT_USER, kRunKey, kRunValue);
    DeleteValue(HKEY_CURRENT_USER, kRunKey, kRunValue);
    app->m_bRunAtStartup = false;
    EXPECT_EQ(0, app->Send(WM_COMMAND, kTrayRunAtStartup));
    EXPECT_EQ(BuildWallpaperCommandLine(), ReadText(HKEY_CURRENT_USER, kRunKey, kRunValue));
    EXPECT_EQ(0, app->Send(WM_COMMAND, kTrayRunAtStartup));
    // Switched off, the value stays with an empty text.
    EXPECT_EQ(std::string(), ReadText(HKEY_CURRENT_USER, kRunKey, kRunValue));
    EXPECT_FALSE(app->m_bRunAtStartup);
}

// The state is set directly, without the menu command, so the changed flag stays down and the
// write must leave the registry alone.
TEST_F(WallpaperControlTest, TheAutostartValueIsWrittenOnlyOnceChosen)
{
    SavedValue saved(HKEY_CURRENT_USER, kRunKey, kRunValue);
    DeleteValue(HKEY_CURRENT_USER, kRunKey, kRunValue);
    app->m_bRunAtStartup = true;
    app->WriteRunAtStartup();
    EXPECT_EQ(std::nullopt, ReadText(HKEY_CURRENT_USER, kRunKey, kRunValue));
}

TEST(WallpaperStartSwitches, SlashAWithSlashWWritesTheAutostartValueOnce)
{
    SavedValue saved(HKEY_CURRENT_USER, kRunKey, kRunValue);
    const struct
    {
        const char* commandLine;
        bool written;
    } cases[] = {{"/w /a", true}, {"/a", false}, {"/w", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.commandLine);
        // The value has to go before the application is made, because the switches take effect
        // inside its constructor. Each row needs an application of its own for the same reason.
        DeleteValue(HKEY_CURRENT_USER, kRunKey, kRunValue);
        WallpaperTestApp app(c.commandLine);
        EXPECT_EQ(c.written ? std::optional<std::string>(BuildWallpaperCommandLine())
                            : std::nullopt,
                  ReadText(HKEY_CURRENT_USER, kRunKey, kRunValue));
        EXPECT_FALSE(app.m_bRunAtStartup);
        EXPECT_FALSE(app.m_bRunAtStartupChanged);
    }
}

// --- The menu's commands ------------------------------------------------------------------

TEST_F(WallpaperControlTest, StopHidesTheWindowAndStartShowsItAgain)
{
    EXPECT_EQ(0, app->Send(WM_COMMAND, kTrayStop));
    EXPECT_FALSE(app->IsActive());
    EXPECT_FALSE(app->WindowShown());
    EXPECT_EQ(0, app->Send(WM_COMMAND, kTrayStart));
    EXPECT_TRUE(app->IsActive());
    EXPECT_TRUE(app->WindowShown());
}

// Command 0 is what a menu closed without a choice gives. Exit must do two things for the close
// request to count: stop the drawing and post WM_CLOSE.
TEST_F(WallpaperControlTest, ExitClosesAndADismissedMenuChangesNothing)
{
    EXPECT_EQ(0, app->Send(WM_COMMAND, 0));
    EXPECT_TRUE(app->IsActive());
    EXPECT_FALSE(app->TakeCloseRequest());
    EXPECT_EQ(0, app->Send(WM_COMMAND, kTrayExit));
    EXPECT_TRUE(app->TakeCloseRequest());
}

TEST_F(WallpaperControlTest, TheIconAnswersItsOwnMessagesAndPassesTheRest)
{
    // An answer of 0 means the message was dealt with, and -1 that it goes on to others. The
    // TaskbarCreated message gets its number from Windows at run time, and it is passed on. The
    // wallpaper setting change is answered but stops nothing here, as no new wallpaper has been
    // picked.
    const struct
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        int answer;
    } cases[] = {
        {kTrayCallbackMessage, 0, WM_LBUTTONUP, 0},
        {kTrayCallbackMessage, 0, WM_MOUSEMOVE, 0},
        {WM_SETTINGCHANGE, SPI_SETDESKWALLPAPER, 0, 0},
        {WM_SETTINGCHANGE, SPI_SETDESKPATTERN, 0, -1},
        {RegisterWindowMessageA("TaskbarCreated"), 0, 0, -1},
        {WM_USER + 7, 0, 0, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.answer,
                  app->OnTrayMessage(app->GetMainWindow(), c.message, c.wParam, c.lParam));
        EXPECT_TRUE(app->IsActive());
    }
}

// --- The desktop watch -------------------------------------------------------------------

namespace
{
// Polls the watch for up to two seconds: the notification arrives on its own time.
bool ChangeSeenWithin2s(WallpaperTestApp& app)
{
    // Forty tries with 50 ms between them make the two seconds. The loop ends at the first true
    // answer, because a change is reported only once.
    for (int i = 0; i < 40; ++i)
    {
        if (app.HasWallpaperChanged())
            return true;
        Sleep(50);
    }
    return false;
}
} // namespace

TEST_F(WallpaperControlTest, ANewDesktopWallpaperIsAChangeAndAnotherValueIsNot)
{
    SavedValue wallpaper(HKEY_CURRENT_USER, kDesktopKey, "WallPaper");
    SavedValue style(HKEY_CURRENT_USER, kDesktopKey, "WallpaperStyle");
    // The text saved for comparison must be the present wallpaper before the watch begins, or the
    // first signal would count as a change.
    app->m_strSavedDesktopWallpaper =
        ReadText(HKEY_CURRENT_USER, kDesktopKey, "WallPaper").value_or("");
    app->WatchDesktop();
    ASSERT_NE(nullptr, app->m_hDesktopChangeEvent);
    EXPECT_FALSE(app->HasWallpaperChanged());

    // The style signals the watch, but the wallpaper is the same.
    ASSERT_EQ(S_OK, RegWriteString(HKEY_CURRENT_USER, kDesktopKey, "WallpaperStyle", "7", false));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(app->m_hDesktopChangeEvent, 2000));
    // The wait above may have used up the signal, so it is set again. Without it
    // HasWallpaperChanged could answer false for want of a signal, and the comparison of the texts
    // would go untested.
    SetEvent(app->m_hDesktopChangeEvent);
    EXPECT_FALSE(app->HasWallpaperChanged());

    ASSERT_EQ(S_OK, RegWriteString(HKEY_CURRENT_USER, kDesktopKey, "WallPaper",
                                   "C:\\windows\\another wallpaper.bmp", false));
    // This is the second write under the watch, so it also shows that the watch goes on after a
    // signal that was no change. The new text then becomes the saved one, which is why the next
    // question is answered with false.
    EXPECT_TRUE(ChangeSeenWithin2s(*app));
    EXPECT_FALSE(app->HasWallpaperChanged());
    EXPECT_EQ("C:\\windows\\another wallpaper.bmp", app->m_strSavedDesktopWallpaper);
}

TEST_F(WallpaperControlTest, TheSettingChangeStopsTheWallpaperOnceTheUserPickedAnother)
{
    SavedValue wallpaper(HKEY_CURRENT_USER, kDesktopKey, "WallPaper");
    app->m_strSavedDesktopWallpaper =
        ReadText(HKEY_CURRENT_USER, kDesktopKey, "WallPaper").value_or("");
    app->WatchDesktop();
    ASSERT_EQ(S_OK, RegWriteString(HKEY_CURRENT_USER, kDesktopKey, "WallPaper",
                                   "C:\\windows\\picked.bmp", false));
    // The registry's signal arrives on its own time, so the test waits for it before sending the
    // message, then sets it again for the handler to find.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(app->m_hDesktopChangeEvent, 2000));
    SetEvent(app->m_hDesktopChangeEvent);
    EXPECT_EQ(0, app->Send(WM_SETTINGCHANGE, SPI_SETDESKWALLPAPER));
    EXPECT_FALSE(app->IsActive());
    EXPECT_FALSE(app->WindowShown());
}

// --- The pause and the quit request -------------------------------------------------------

namespace
{
class PauseTest : public WallpaperControlTest
{
protected:
    void SetUp() override
    {
        // Both events reset themselves, so one successful wait uses up the signal. They have no
        // names, so no other process can set them. The application's destructor closes them.
        app->m_hQuitEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        app->m_hPauseEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        app->m_bSoundsReady = true;
        app->SetIntDefault("SoundsInWallpaper", 1);
        // The first poll only starts the once-a-second count.
        app->PollEvents();
    }
    void TearDown() override
    {
        // The mutex must not outlive its test, even one that failed halfway, or the next test
        // would find a screensaver running.
        ReleaseScreensaverMutex();
        WallpaperControlTest::TearDown();
    }

    void HoldScreensaverMutex()
    {
        // The mutex is created without being owned: its existence under this name is the sign of a
        // running screensaver, and the name disappears when the last handle is closed.
        m_hMutex = CreateMutexA(nullptr, FALSE, "Vantorelle Screensaver mutex");
        ASSERT_NE(nullptr, m_hMutex);
    }
    void ReleaseScreensaverMutex()
    {
        // The check lets a test release the mutex itself and TearDown call this again.
        if (m_hMutex)
            CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }
    // The wait returns at once, and a true answer also clears the event, so a second call would
    // give false.
    bool PauseEventPending() { return WaitForSingleObject(app->m_hPauseEvent, 0) == WAIT_OBJECT_0; }

    SoundObject sound;
    HANDLE m_hMutex = nullptr;
};
} // namespace

// The pause event is set only once. The second poll finds no new signal, and the mutex alone keeps
// the pause going; the third finds the mutex gone and starts the wallpaper and its sounds again.
TEST_F(PauseTest, AScreensaverPausesTheWallpaperUntilItsMutexIsGone)
{
    HoldScreensaverMutex();
    SetEvent(app->m_hPauseEvent);
    app->PollLater();
    EXPECT_FALSE(app->IsActive());
    EXPECT_EQ(1, app->m_bPaused);
    EXPECT_EQ(1, sound.m_bMuted);

    app->PollLater();
    EXPECT_FALSE(app->IsActive());

    ReleaseScreensaverMutex();
    app->PollLater();
    EXPECT_TRUE(app->IsActive());
    EXPECT_EQ(0, app->m_bPaused);
    EXPECT_EQ(0, sound.m_bMuted);
    // The window stays as it was through the pause.
    EXPECT_TRUE(app->WindowShown());
}

// SetUp has just polled, so this poll falls within the same second: the event must be neither
// acted on nor used up.
TEST_F(PauseTest, TheChecksWaitASecondFromTheFirstPoll)
{
    SetEvent(app->m_hPauseEvent);
    app->PollEvents();
    EXPECT_TRUE(app->IsActive());
    EXPECT_TRUE(PauseEventPending());
}

// The event has to be used up, or it would pause the wallpaper after some later Start. The paused
// flag must stay down, or the end of the screensaver would start a wallpaper that the user had
// stopped.
TEST_F(PauseTest, APauseWhileStoppedIsConsumedAndIgnored)
{
    HoldScreensaverMutex();
    app->StopWallpaper();
    SetEvent(app->m_hPauseEvent);
    app->PollLater();
    EXPECT_FALSE(PauseEventPending());
    EXPECT_EQ(0, app->m_bPaused);
    ReleaseScreensaverMutex();
    app->PollLater();
    EXPECT_FALSE(app->IsActive());
    EXPECT_EQ(1, sound.m_bMuted);
}

TEST_F(PauseTest, AStopAfterAStartWhilePausedStaysStoppedAfterTheScreensaver)
{
    HoldScreensaverMutex();
    SetEvent(app->m_hPauseEvent);
    app->PollLater();
    ASSERT_EQ(1, app->m_bPaused);
    // A Start by the user overrides the pause even though the mutex still exists. The Stop that
    // follows is then the user's own, and the end of the screensaver must not undo it.
    app->StartWallpaper();
    EXPECT_TRUE(app->IsActive());
    EXPECT_EQ(0, sound.m_bMuted);
    app->StopWallpaper();
    ReleaseScreensaverMutex();
    app->PollLater();
    EXPECT_FALSE(app->IsActive());
    EXPECT_EQ(1, sound.m_bMuted);
}

// PollEvents is called without moving the clock: unlike the pause, the quit request does not wait
// for the once-a-second check.
TEST_F(PauseTest, TheQuitEventClosesInTheNextPass)
{
    SetEvent(app->m_hQuitEvent);
    app->PollEvents();
    EXPECT_TRUE(app->TakeCloseRequest());
}
