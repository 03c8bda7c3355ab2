// The settings dialog in-process: its template and keys, the monitor list from tables the test
// fills, the labels, the handlers' effect on the tree and the controls, the run-at-startup box
// and the link. The registry roots are stand-ins, so no test sees or changes the prefix's values.
#include "settings/Program/SettingsDlg.h"

#include "Support/StandInRoot.h"
#include "Utils/Utils.h"
#include "settings/Program/SettingsDlgIds.h"
#include "settings/Program/SettingsRegistry.h"
#include "settings/Shared/LanguageManager.h"

#include <commctrl.h>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// The command the dialog is expected to store for an AppPath of C:\Games\Copper Glen. The inner
// quotes keep the path one argument in spite of its spaces, and /w follows outside them.
const char kRunCommand[] = "\"C:\\Games\\Copper Glen\\Copper Glen 3D Screensaver.exe\" /w";

// Prompts and shell opens of the dialog go to a file of the test's while it lives.
class PromptCapture
{
public:
    PromptCapture()
    {
        char folder[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, folder);
        // The process id keeps test processes that run at the same time out of each other's file.
        m_Path = std::string(folder) + "copperglen-dialog-prompts-" +
                 std::to_string(GetCurrentProcessId()) + ".txt";
        // The tests compare the whole file, so text left behind by an earlier process with the
        // same id would break them.
        DeleteFileA(m_Path.c_str());
        SetEnvironmentVariableA("COPPERGLEN_PROMPT_LOG", "1");
        SetEnvironmentVariableA("COPPERGLEN_PROMPT_FILE", m_Path.c_str());
    }
    ~PromptCapture()
    {
        // A null value removes the variable. What it held before the capture is not put back, so
        // two captures must not overlap.
        SetEnvironmentVariableA("COPPERGLEN_PROMPT_LOG", nullptr);
        SetEnvironmentVariableA("COPPERGLEN_PROMPT_FILE", nullptr);
        DeleteFileA(m_Path.c_str());
    }
    // A copy's destructor would remove the variables and the file while the first object still
    // needs them.
    PromptCapture(const PromptCapture&) = delete;
    PromptCapture& operator=(const PromptCapture&) = delete;

    // Reads the file afresh from its start at each call, so the result holds what has gathered
    // since the capture began, not just what came after the last call.
    std::string Text() const
    {
        std::string text;
        ReadWholeFile(m_Path.c_str(), text);
        return text;
    }

private:
    std::string m_Path;
};

// A message-only dialog: its controls work as on screen, and without a window manager Wine would
// wait two seconds for each shown window to go.
class TestSettingsDlg : public CSettingsDlg
{
public:
    HWND Open() { return CreateModeless(HWND_MESSAGE, IDD_SETTINGS); }
};

// The buffer takes 511 characters and the null. A longer text would come back cut, which is ample
// for the captions and labels compared here.
std::wstring WindowText(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

std::wstring ListText(HWND list, int index)
{
    const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // The combo box answers an index it does not have with CB_ERR, which is -1. The marker then
    // shows up in the failed comparison instead of a wrong buffer size.
    if (length < 0)
        return L"<none>";
    // CB_GETLBTEXT also writes a null, which the length leaves out. For "English" the length is 7,
    // the buffer 8, and the resize below brings it back to 7 so that the comparison does not see
    // the null.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(length));
    return text;
}

// Tells a missing value from an empty one: the marker stays when RegReadString finds nothing to
// put in its place. The startup tests need both, since switching the box off leaves an empty value
// behind.
std::string ReadRunValue()
{
    std::string text = "<absent>";
    RegReadString(HKEY_CURRENT_USER, kRunKey, kRunValueName, text, false);
    return text;
}

// Holds the dialog over replaced registry roots. The machine root is in place before a test body
// starts, while the user root and the window come with Open, so a test can first store what the
// dialog is to find when it starts.
class SettingsDlgTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Registers the trackbar and link window classes. A dialog whose template names an
        // unregistered class is not created, and Open would then get a null window.
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_LINK_CLASS};
        InitCommonControlsEx(&controls);
    }

    void SetUp() override
    {
        // Comes before the first registry write, which would otherwise reach the real machine key.
        ASSERT_TRUE(m_Machine.IsInstalled());
        // The stand-in machine would otherwise let the dialog's usage hit out.
        ASSERT_EQ(S_OK, RegWriteString(HKEY_LOCAL_MACHINE, "Software\\Vantorelle",
                                       "DisableAnalytics", "1", true));
    }

    void TearDown() override
    {
        Close();
        // The manager is one object shared by the whole process, so a language set by this test
        // would still hold in the next one.
        LanguageManager::Instance().SetLanguage("en");
    }

    // Opens the dialog over a stand-in user key (volatile: every lasting key under it fails),
    // with that Run value when it is not null.
    void Open(bool volatileUser = false, const char* runValue = nullptr)
    {
        m_User.reset(new StandInRoot(HKEY_CURRENT_USER, "DialogUser", volatileUser));
        // A failed assertion in a helper leaves the helper alone; the calling test goes on.
        ASSERT_TRUE(m_User->IsInstalled());
        if (runValue)
        {
            ASSERT_EQ(S_OK,
                      RegWriteString(HKEY_CURRENT_USER, kRunKey, kRunValueName, runValue, false));
        }
        // The Run value has to be stored by now, because the startup box already shows its state
        // when Open returns.
        m_hWnd = m_Dialog.Open();
        ASSERT_NE(nullptr, m_hWnd);
    }

    // May be called with nothing open, as the startup test does before its first row and TearDown
    // does after tests that opened no window.
    void Close()
    {
        if (m_hWnd)
            DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
        // The dialog posts the quit message as it goes; it must not end a later test's loop.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
        m_User.reset();
    }

    HWND Item(int id) const { return GetDlgItem(m_hWnd, id); }
    bool IsChecked(int id) const { return IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED; }
    bool IsEnabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    // Reads the dialog's tree in memory, not the registry, so it shows what a handler stored
    // without a save.
    int Setting(const char* name) { return m_Dialog.m_Settings.Get(name).GetInt(); }
    // The button handles this as a press and release and notifies the dialog itself. SendMessage
    // returns after the handler has run, so results can be checked at once.
    void Click(int id) { SendMessageW(Item(id), BM_CLICK, 0, 0); }

    // TBM_SETPOS moves the thumb without telling the parent, so the scroll message is sent by
    // hand. Its high word, where the position would travel, stays 0: when a test moves to 35 and
    // finds 35 stored, the number was taken from the control.
    void MoveTrackbar(int id, int position)
    {
        SendMessageW(Item(id), TBM_SETPOS, TRUE, position);
        SendMessageW(m_hWnd, WM_HSCROLL, TB_THUMBTRACK, reinterpret_cast<LPARAM>(Item(id)));
    }

    // CB_SETCURSEL sends no notification either, so the one that follows a user's choice is made
    // up here. The selection must be set first, for the handler to find it.
    void ChooseListEntry(int id, int index)
    {
        SendMessageW(Item(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK),
                     reinterpret_cast<LPARAM>(Item(id)));
    }

    // Fills in the header alone. The item part stays zeroed and carries no address, so the page
    // that is opened has to come from the dialog.
    void ClickLink()
    {
        NMLINK link = {};
        link.hdr.hwndFrom = Item(IDC_WEBSITE_LINK);
        link.hdr.idFrom = IDC_WEBSITE_LINK;
        link.hdr.code = NM_CLICK;
        SendMessageW(m_hWnd, WM_NOTIFY, IDC_WEBSITE_LINK, reinterpret_cast<LPARAM>(&link));
    }

    // Made first, so that it goes last, after the user stand-in.
    StandInRoot m_Machine{HKEY_LOCAL_MACHINE, "DialogMachine", false};
    // A pointer, because the user root is made anew with each Open while the machine root lasts
    // for the whole test.
    std::unique_ptr<StandInRoot> m_User;
    // One object serves all the windows a test opens, so its members outlive Close.
    TestSettingsDlg m_Dialog;
    HWND m_hWnd = nullptr;
};

TEST_F(SettingsDlgTest, TheTemplateKeepsTheLinkMarkupThatIsTheLanguageFileKey)
{
    // A null module means the running executable, so the dialog template has to be linked into the
    // test program.
    HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(IDD_SETTINGS), RT_DIALOG);
    ASSERT_NE(nullptr, resource);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, resource)));
    // The length is passed because the template is binary: its UTF-16 text has a zero byte after
    // each Latin letter, where a plain C string would end.
    const std::string templateBytes(bytes, SizeofResource(nullptr, resource));
    const std::wstring link = L"More screensavers at <a>www.vantorelle.com</a>";
    // The terminating null is part of the search, so a longer text that merely begins with the
    // link does not match.
    const std::string linkBytes(reinterpret_cast<const char*>(link.c_str()),
                                (link.size() + 1) * sizeof(wchar_t));
    EXPECT_NE(std::string::npos, templateBytes.find(linkBytes));
}

// A key that differs from the language file in a single character finds no translation. Formats
// such as "%s %s Settings" are looked up with their marks still in them, before anything is filled
// in.
TEST_F(SettingsDlgTest, EveryTextTheDialogPassesIsAKeyOfItsBlock)
{
    const char* const keys[] = {
        "Monitor selection:",
        "High quality graphics",
        "Antialiasing:",
        "Off",
        "Camera speed:",
        "Look Around (Screensaver)",
        "Follow Cursor (Live Wallpaper)",
        "Music:",
        "Sounds:",
        "Play my music",
        "Edit Playlist...",
        "Set as Animated Wallpaper at Windows startup",
        "Exit on mouse move",
        "Language:",
        "OK",
        "Cancel",
        "%s %s Settings",
        "Multi-monitor: %s master",
        "Error!",
        "Error writing to the system registry. Please NOTE: You need to have sufficient "
        "administrative rights to run this program successfully.",
        "More screensavers at <a>www.vantorelle.com</a>"};
    LanguageManager& languages = LanguageManager::Instance();
    // No dialog is opened here, so the test selects the text block itself.
    ASSERT_TRUE(languages.SetTextBlock("Screensaver Settings Dialog"));
    ASSERT_TRUE(languages.SetLanguage("de"));
    for (const char* key : keys)
    {
        std::wstring translation;
        // An expectation, not an assertion, so one run names all the keys that are missing.
        EXPECT_TRUE(languages.LookupWide(MultiByteToWide(key, CP_ACP), translation)) << key;
    }
}

TEST_F(SettingsDlgTest, OpensWithTheEnglishCaptionAndTheFourLanguages)
{
    Open();
    // The caption is the "%s %s Settings" text filled with the product name and 1.3.
    EXPECT_EQ(L"Copper Glen 3D Screensaver 1.3 Settings", WindowText(m_hWnd));
    const HWND list = Item(IDC_LANGUAGE_LIST);
    // The entry order matters beyond this test: AChosenLanguageIsStoredAndTheTextsStay picks
    // languages by these indices.
    ASSERT_EQ(4, SendMessageW(list, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(L"English", ListText(list, 0));
    EXPECT_EQ(L"Deutsch", ListText(list, 1));
    EXPECT_EQ(L"Francais", ListText(list, 2));
    EXPECT_EQ(L"\u0420\u0443\u0441\u0441\u043a\u0438\u0439", ListText(list, 3));
    EXPECT_EQ(0, SendMessageW(list, CB_GETCURSEL, 0, 0));
}

// One row gives the tables and settings put into the dialog, then the list expected from them. The
// entries and data vectors run in parallel: entry i carries data[i].
struct MonitorListCase
{
    const char* name;
    std::vector<const char*> monitors;
    std::vector<UINT> modeCounts; // per adapter
    // Master entries are expected in the rows with 2 here. Two monitors on separate cards count 1
    // and get their plain entries alone.
    UINT adaptersInGroup;
    int multiMonitor;
    int currentMonitor;
    const char* language;
    std::vector<std::wstring> entries;
    // The monitor's index, plus 1000 for its multi-monitor entry. Right is monitor 1, so its two
    // entries carry 1 and 1001.
    std::vector<LPARAM> data;
    // An index into the entries, not a monitor number; -1 is CB_ERR, the answer of a combo box
    // with nothing selected.
    int selection;
    // False just for the row with a single entry, which leaves nothing to choose.
    bool enabled;
};

// The selection is the entry whose data fits the stored pair. With multi-monitor on and monitor 1
// the data sought is 1001, which is entry 3 of the full list but entry 1 once Left is left out.
// Monitor 5 fits no entry and gives -1. Without a group the multi-monitor setting does not count:
// monitor 0 selects plain entry 0 although the setting is 1.
const MonitorListCase kMonitorListCases[] = {
    {"one monitor",
     {"Generic Non-PnP Monitor"},
     {1},
     1,
     1,
     0,
     "en",
     {L"Generic Non-PnP Monitor"},
     {0},
     0,
     false},
    {"two in a group, one at a time",
     {"Left", "Right"},
     {3, 2},
     2,
     0,
     1,
     "en",
     {L"Left", L"Right", L"Multi-monitor: Left master", L"Multi-monitor: Right master"},
     {0, 1, 1000, 1001},
     1,
     true},
    {"two in a group, all monitors",
     {"Left", "Right"},
     {3, 2},
     2,
     1,
     1,
     "en",
     {L"Left", L"Right", L"Multi-monitor: Left master", L"Multi-monitor: Right master"},
     {0, 1, 1000, 1001},
     3,
     true},
    {"two cards, no group",
     {"Left", "Right"},
     {3, 2},
     1,
     1,
     0,
     "en",
     {L"Left", L"Right"},
     {0, 1},
     0,
     true},
    {"no entry matches",
     {"Left", "Right"},
     {3, 2},
     2,
     1,
     5,
     "en",
     {L"Left", L"Right", L"Multi-monitor: Left master", L"Multi-monitor: Right master"},
     {0, 1, 1000, 1001},
     -1,
     true},
    {"an adapter without modes is left out",
     {"Left", "Right"},
     {0, 2},
     2,
     1,
     1,
     "en",
     {L"Right", L"Multi-monitor: Right master"},
     {1, 1001},
     1,
     true},
    {"the master entry in Russian",
     {"Left", "Right"},
     {3, 2},
     2,
     0,
     0,
     "ru",
     {L"Left", L"Right",
      L"\u041c\u0443\u043b\u044c\u0442\u0438\u044d\u043a\u0440\u0430\u043d: Left "
      L"\u0433\u043b\u0430\u0432\u043d\u044b\u0439",
      L"\u041c\u0443\u043b\u044c\u0442\u0438\u044d\u043a\u0440\u0430\u043d: Right "
      L"\u0433\u043b\u0430\u0432\u043d\u044b\u0439"},
     {0, 1, 1000, 1001},
     0,
     true},
};

TEST_F(SettingsDlgTest, FillsTheMonitorListFromTheTables)
{
    Open();
    for (const MonitorListCase& c : kMonitorListCases)
    {
        SCOPED_TRACE(c.name);
        m_Dialog.m_nMonitorCount = static_cast<unsigned>(c.monitors.size());
        // Each monitor gets an adapter of its own, at the same index.
        m_Dialog.m_nAdapterCount = m_Dialog.m_nMonitorCount;
        for (size_t i = 0; i < c.monitors.size(); ++i)
        {
            strcpy(m_Dialog.m_Monitors[i].displayName, c.monitors[i]);
            // An adapter with no modes gets no device either, so both counts say that it cannot be
            // used.
            m_Dialog.m_Adapters[i].deviceCount = c.modeCounts[i] > 0 ? 1 : 0;
            m_Dialog.m_Adapters[i].devices[0].modeCount = c.modeCounts[i];
        }
        m_Dialog.m_PrimaryCaps.NumberOfAdaptersInGroup = c.adaptersInGroup;
        m_Dialog.m_Settings.Get("EnableMultiMonitorMode") = Node::Value(c.multiMonitor);
        m_Dialog.m_Settings.Get("CurMonitor") = Node::Value(c.currentMonitor);
        // The master entries are translated while the list is filled, so the language has to be
        // set before that call.
        LanguageManager::Instance().SetLanguage(c.language);

        m_Dialog.FillMonitorList();

        const HWND list = Item(IDC_MONITOR_LIST);
        // The same list goes through all the rows, so the count also shows that the entries of the
        // row before were cleared. It is asserted because the loop below reads entry by entry.
        ASSERT_EQ(static_cast<LRESULT>(c.entries.size()), SendMessageW(list, CB_GETCOUNT, 0, 0));
        for (size_t i = 0; i < c.entries.size(); ++i)
        {
            EXPECT_EQ(c.entries[i], ListText(list, static_cast<int>(i)));
            EXPECT_EQ(c.data[i], SendMessageW(list, CB_GETITEMDATA, i, 0));
        }
        EXPECT_EQ(c.selection, SendMessageW(list, CB_GETCURSEL, 0, 0));
        EXPECT_EQ(c.enabled, IsEnabled(IDC_MONITOR_LIST));
        // Filling the list only shows the stored choice.
        EXPECT_EQ(c.currentMonitor, Setting("CurMonitor"));
        EXPECT_EQ(c.multiMonitor, Setting("EnableMultiMonitorMode"));
    }
}

TEST_F(SettingsDlgTest, AChosenMonitorEntryStoresItsMonitorAndMode)
{
    Open();
    const char* const names[] = {"Left", "Right"};
    for (unsigned i = 0; i < 2; ++i)
    {
        strcpy(m_Dialog.m_Monitors[i].displayName, names[i]);
        m_Dialog.m_Adapters[i].deviceCount = 1;
        m_Dialog.m_Adapters[i].devices[0].modeCount = 1;
    }
    m_Dialog.m_nMonitorCount = m_Dialog.m_nAdapterCount = 2;
    m_Dialog.m_PrimaryCaps.NumberOfAdaptersInGroup = 2;
    m_Dialog.FillMonitorList();

    // With two grouped monitors the entries are Left, Right, Left as master and Right as master.
    // Entry 3 therefore means mode 1 with monitor 1, and entry 1 means mode 0 with the same
    // monitor. From the second row on, each choice changes at least one of the two settings, so a
    // handler that did nothing would be noticed.
    const struct
    {
        int entry;
        int multiMonitor;
        int currentMonitor;
    } choices[] = {{3, 1, 1}, {0, 0, 0}, {2, 1, 0}, {1, 0, 1}};
    for (const auto& choice : choices)
    {
        SCOPED_TRACE(choice.entry);
        ChooseListEntry(IDC_MONITOR_LIST, choice.entry);
        EXPECT_EQ(choice.multiMonitor, Setting("EnableMultiMonitorMode"));
        EXPECT_EQ(choice.currentMonitor, Setting("CurMonitor"));
    }
}

TEST_F(SettingsDlgTest, LabelsShowTheirValues)
{
    Open();
    const int antialiasing = IDC_ANTIALIASING_LABEL;
    const int camera = IDC_CAMERA_SPEED_LABEL;
    const int volume = IDC_SOUNDS_VOLUME_LABEL;
    // Antialiasing levels 1 to 3 stand for 2x, 4x and 8x; level 0 and the unknown level 4 read
    // Off. Camera speeds outside 0 to 4 read as the middle one, 1x. Volumes of 0 and below read
    // Off instead of a percentage.
    const struct
    {
        int label;
        int value;
        const char* language;
        std::wstring text;
    } cases[] = {
        {antialiasing, 0, "en", L"Off"},
        {antialiasing, 1, "en", L"2x"},
        {antialiasing, 2, "en", L"4x"},
        {antialiasing, 3, "en", L"8x"},
        {antialiasing, 4, "en", L"Off"},
        {antialiasing, 0, "de", L"Aus"},
        {camera, 0, "en", L"0.5x"},
        {camera, 1, "en", L"0.75x"},
        {camera, 2, "en", L"1x"},
        {camera, 3, "en", L"1.5x"},
        {camera, 4, "en", L"2x"},
        {camera, 7, "en", L"1x"},
        {camera, -1, "en", L"1x"},
        {volume, 0, "en", L"Off"},
        {volume, -3, "en", L"Off"},
        {volume, 1, "en", L"1%"},
        {volume, 5, "en", L"5%"},
        {volume, 100, "en", L"100%"},
        {volume, 0, "ru", L"\u0412\u044b\u043a\u043b"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.label) + " " + std::to_string(c.value) + " " + c.language);
        // Changed while the dialog is open: a label takes the language that holds when it is
        // updated, so level 0 reads Aus after a switch to German.
        LanguageManager::Instance().SetLanguage(c.language);
        if (c.label == volume)
        {
            // This label gets its value as an argument, while the other two read theirs from the
            // tree, which is why those branches store it first.
            m_Dialog.UpdateVolumeLabel(Item(volume), c.value);
        }
        else if (c.label == camera)
        {
            m_Dialog.m_Settings.Get("CameraSpeed") = Node::Value(c.value);
            m_Dialog.UpdateCameraSpeedLabel();
        }
        else
        {
            // The tree and the registry know the setting by this spelling.
            m_Dialog.m_Settings.Get("AntialisingLevel") = Node::Value(c.value);
            m_Dialog.UpdateAntialiasingLabel();
        }
        EXPECT_EQ(c.text, WindowText(Item(c.label)));
    }
}

TEST_F(SettingsDlgTest, TrackbarsStoreTheirPositionsAndUpdateTheirLabels)
{
    Open();
    // Each row checks the whole path from the control through the scroll message to the tree and
    // the label. Position 3 of the camera trackbar is stored as 3 and shown as 1.5x.
    const struct
    {
        int trackbar;
        int position;
        const char* setting;
        int label;
        std::wstring text;
    } cases[] = {
        {IDC_MUSIC_VOLUME, 35, "MusicVolumePercentage", IDC_MUSIC_VOLUME_LABEL, L"35%"},
        {IDC_SOUNDS_VOLUME, 0, "SoundsVolumePercentage", IDC_SOUNDS_VOLUME_LABEL, L"Off"},
        {IDC_CAMERA_SPEED, 3, "CameraSpeed", IDC_CAMERA_SPEED_LABEL, L"1.5x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setting);
        MoveTrackbar(c.trackbar, c.position);
        EXPECT_EQ(c.position, Setting(c.setting));
        EXPECT_EQ(c.text, WindowText(Item(c.label)));
    }
}

TEST_F(SettingsDlgTest, HighQualityOffAndOnBringsTheAntialiasingLevelBack)
{
    Open();
    // The default depends on the graphics hardware, so the box may start either way and is clicked
    // just when it is off.
    if (!IsChecked(IDC_HIGH_QUALITY))
        Click(IDC_HIGH_QUALITY);
    ASSERT_EQ(4, Setting("GraphicsQuality"));
    // Level 3 differs from both defaults, 0 and 2. Finding it again at the end shows that the
    // dialog remembered the level and did not fall back to a default.
    MoveTrackbar(IDC_ANTIALIASING, 3);
    ASSERT_EQ(3, Setting("AntialisingLevel"));

    Click(IDC_HIGH_QUALITY);
    EXPECT_EQ(0, Setting("GraphicsQuality"));
    // Switching quality off overwrites the stored level as well, so the level to return to must be
    // kept outside this setting.
    EXPECT_EQ(0, Setting("AntialisingLevel"));
    EXPECT_EQ(0, SendMessageW(Item(IDC_ANTIALIASING), TBM_GETPOS, 0, 0));
    EXPECT_EQ(L"Off", WindowText(Item(IDC_ANTIALIASING_LABEL)));
    EXPECT_FALSE(IsEnabled(IDC_ANTIALIASING));
    EXPECT_FALSE(IsEnabled(IDC_ANTIALIASING_LABEL));

    Click(IDC_HIGH_QUALITY);
    EXPECT_EQ(4, Setting("GraphicsQuality"));
    EXPECT_EQ(3, Setting("AntialisingLevel"));
    EXPECT_EQ(3, SendMessageW(Item(IDC_ANTIALIASING), TBM_GETPOS, 0, 0));
    EXPECT_EQ(L"8x", WindowText(Item(IDC_ANTIALIASING_LABEL)));
    EXPECT_TRUE(IsEnabled(IDC_ANTIALIASING));
}

TEST_F(SettingsDlgTest, LookAroundClearsExitOnMouseMoveAndDisablesItWhileOn)
{
    Open();
    if (IsChecked(IDC_LOOK_AROUND))
        Click(IDC_LOOK_AROUND);
    // The first pass switches Look Around on and the second switches it off. Both clear the exit
    // box, but it can be used again after the second alone.
    for (const bool lookAround : {true, false})
    {
        SCOPED_TRACE(lookAround);
        // In the second pass Look Around is still on from the first, so this box is disabled. The
        // click is sent straight to the control, and the assertion below needs it to take effect.
        if (!IsChecked(IDC_EXIT_ON_MOUSE_MOVE))
            Click(IDC_EXIT_ON_MOUSE_MOVE);
        // The setting is the reverse of the box: 0 while the box is checked, 1 while it is clear.
        ASSERT_EQ(0, Setting("DisableOnMouseActivate"));

        Click(IDC_LOOK_AROUND);
        EXPECT_EQ(lookAround ? 1 : 0, Setting("LookAround"));
        EXPECT_EQ(1, Setting("DisableOnMouseActivate"));
        EXPECT_FALSE(IsChecked(IDC_EXIT_ON_MOUSE_MOVE));
        EXPECT_EQ(!lookAround, IsEnabled(IDC_EXIT_ON_MOUSE_MOVE));
    }
}

TEST_F(SettingsDlgTest, MusicAndSoundsBoxesSwitchTheirControls)
{
    Open();
    if (!IsChecked(IDC_MUSIC_ENABLED))
        Click(IDC_MUSIC_ENABLED);
    if (!IsChecked(IDC_PLAY_MY_MUSIC))
        Click(IDC_PLAY_MY_MUSIC);
    // The playlist button depends on two boxes, so both are on before the test starts to switch
    // them.
    ASSERT_EQ(1, Setting("UsePlaylist"));
    ASSERT_TRUE(IsEnabled(IDC_EDIT_PLAYLIST));

    Click(IDC_MUSIC_ENABLED);
    EXPECT_EQ(1, Setting("DisableMusic"));
    for (const int id :
         {IDC_MUSIC_VOLUME, IDC_MUSIC_VOLUME_LABEL, IDC_PLAY_MY_MUSIC, IDC_EDIT_PLAYLIST})
        EXPECT_FALSE(IsEnabled(id)) << id;

    Click(IDC_MUSIC_ENABLED);
    EXPECT_EQ(0, Setting("DisableMusic"));
    for (const int id :
         {IDC_MUSIC_VOLUME, IDC_MUSIC_VOLUME_LABEL, IDC_PLAY_MY_MUSIC, IDC_EDIT_PLAYLIST})
        EXPECT_TRUE(IsEnabled(id)) << id;

    Click(IDC_PLAY_MY_MUSIC);
    EXPECT_EQ(0, Setting("UsePlaylist"));
    EXPECT_FALSE(IsEnabled(IDC_EDIT_PLAYLIST));
    // Music goes off and on again with the playlist box clear. That must bring back the playlist
    // box but not its button, so the handler cannot simply enable the whole group.
    Click(IDC_MUSIC_ENABLED);
    Click(IDC_MUSIC_ENABLED);
    EXPECT_TRUE(IsEnabled(IDC_PLAY_MY_MUSIC));
    EXPECT_FALSE(IsEnabled(IDC_EDIT_PLAYLIST));

    if (!IsChecked(IDC_SOUNDS_ENABLED))
        Click(IDC_SOUNDS_ENABLED);
    Click(IDC_SOUNDS_ENABLED);
    EXPECT_EQ(1, Setting("DisableSound"));
    EXPECT_FALSE(IsEnabled(IDC_SOUNDS_VOLUME));
    EXPECT_FALSE(IsEnabled(IDC_SOUNDS_VOLUME_LABEL));
    Click(IDC_SOUNDS_ENABLED);
    EXPECT_EQ(0, Setting("DisableSound"));
    EXPECT_TRUE(IsEnabled(IDC_SOUNDS_VOLUME));
    EXPECT_TRUE(IsEnabled(IDC_SOUNDS_VOLUME_LABEL));
}

TEST_F(SettingsDlgTest, AChosenLanguageIsStoredAndTheTextsStay)
{
    Open();
    const wchar_t* const tags[] = {L"en", L"de", L"fr", L"ru"};
    // Starts away from entry 0, which is selected when the dialog opens, and comes back to it
    // last, so each step is a real change.
    for (int entry : {3, 1, 2, 0})
    {
        SCOPED_TRACE(entry);
        ChooseListEntry(IDC_LANGUAGE_LIST, entry);
        EXPECT_EQ(MultiByteToWide(m_Dialog.m_Settings.Get("Language").GetString(), CP_ACP),
                  tags[entry]);
        // The choice goes into the tree alone; the open window keeps the texts it was created
        // with.
        EXPECT_EQ(L"Copper Glen 3D Screensaver 1.3 Settings", WindowText(m_hWnd));
        EXPECT_EQ(L"Exit on mouse move", WindowText(Item(IDC_EXIT_ON_MOUSE_MOVE)));
    }
}

TEST_F(SettingsDlgTest, RunAtStartupFollowsTheInstalledCommand)
{
    // Switching the box off stores an empty string and does not delete the value, hence "" and not
    // "<absent>". The stored command is compared with case: "games" for "Games" leaves the box
    // clear, and the first click then writes the expected spelling. Without a known installation a
    // click changes neither the box nor the value.
    const struct
    {
        const char* name;
        const char* appPath; // null: no installation known
        const char* stored;  // null: no Run value
        bool checkedAtStart;
        const char* afterFirstClick;
        const char* afterSecondClick;
    } cases[] = {
        {"the stored command", "C:\\Games\\Copper Glen", kRunCommand, true, "", kRunCommand},
        {"off", "C:\\Games\\Copper Glen", "", false, kRunCommand, ""},
        {"the path written otherwise", "C:\\Games\\Copper Glen",
         "\"C:\\games\\Copper Glen\\Copper Glen 3D Screensaver.exe\" /w", false, kRunCommand, ""},
        {"no installation, no value", nullptr, nullptr, false, "<absent>", "<absent>"},
        {"no installation, empty value", nullptr, "", false, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Close();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
        if (c.appPath)
        {
            ASSERT_EQ(S_OK,
                      RegWriteString(HKEY_LOCAL_MACHINE, kSettingsKey, "AppPath", c.appPath, true));
        }
        Open(false, c.stored);

        EXPECT_EQ(c.checkedAtStart, IsChecked(IDC_RUN_AT_STARTUP));
        Click(IDC_RUN_AT_STARTUP);
        EXPECT_EQ(c.afterFirstClick, ReadRunValue());
        // The first click checks the box just when there is an installation and the box was clear.
        // In the other rows it is switched off or stays off.
        EXPECT_EQ(c.appPath && !c.checkedAtStart, IsChecked(IDC_RUN_AT_STARTUP));
        Click(IDC_RUN_AT_STARTUP);
        EXPECT_EQ(c.afterSecondClick, ReadRunValue());
    }
}

TEST_F(SettingsDlgTest, AFailedRunWriteIsShownAndTheBoxGoesBack)
{
    // Without a known installation the click would change nothing and the failing write would not
    // be tried.
    ASSERT_EQ(S_OK, RegWriteString(HKEY_LOCAL_MACHINE, kSettingsKey, "AppPath",
                                   "C:\\Games\\Copper Glen", true));
    PromptCapture prompts;
    // The volatile user key refuses lasting subkeys, so the Run key cannot be created and the
    // write fails.
    Open(true);
    ASSERT_FALSE(IsChecked(IDC_RUN_AT_STARTUP));

    Click(IDC_RUN_AT_STARTUP);
    EXPECT_FALSE(IsChecked(IDC_RUN_AT_STARTUP));
    EXPECT_EQ("Prompt: Error!: Error writing to the system registry. Please NOTE: You need to have "
              "sufficient administrative rights to run this program successfully.\n",
              prompts.Text());
    EXPECT_EQ("<absent>", ReadRunValue());
}

TEST_F(SettingsDlgTest, TheLinkOpensTheLanguagesPage)
{
    PromptCapture prompts;
    Open();
    const struct
    {
        const char* language;
        const char* page;
    } cases[] = {
        {"en", "https://www.vantorelle.com/"},
        {"de", "https://www.vantorelle.com/de/"},
        {"fr", "https://www.vantorelle.com/fr/"},
        {"ru", "https://www.vantorelle.com/ru/"},
    };
    // The capture's file grows with each click, so the expected text grows along with it. The one
    // comparison at the end checks the order too, and that each click opened exactly one page.
    std::string expected;
    for (const auto& c : cases)
    {
        ASSERT_TRUE(LanguageManager::Instance().SetLanguage(c.language));
        ClickLink();
        expected += std::string("Open: ") + c.page + "?source=copperglen&url=settings_more\n";
    }
    EXPECT_EQ(expected, prompts.Text());
}
} // namespace
