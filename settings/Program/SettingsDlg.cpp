// The settings dialog's controls and their handlers: every control shows a value of the tree and
// writes it back there; only OK saves, and only the run-at-startup box writes at once.
#include "settings/Program/SettingsDlg.h"

#include "Utils/UIPrompt.h"
#include "Utils/Utils.h"
#include "settings/Program/DesktopWindows.h"
#include "settings/Program/SettingsDlgIds.h"
#include "settings/Program/SettingsRegistry.h"
#include "settings/Program/UsageHit.h"
#include "settings/Program/WebsiteAddresses.h"
#include "settings/Shared/LanguageManager.h"

#include <commctrl.h>
#include <cstring>
#include <shellapi.h>

namespace
{
const char kTextBlock[] = "Screensaver Settings Dialog";
const char kLinkText[] = "More screensavers at <a>www.vantorelle.com</a>";
const char kVersionText[] = "1.3";
const char kSaveErrorText[] =
    "Error writing to the system registry. Please NOTE: You need to have sufficient "
    "administrative rights to run this program successfully.";

// Entries of the language list and the tags they store, in list order.
const wchar_t* const kLanguageNames[] = {L"English", L"Deutsch", L"Francais",
                                         L"\u0420\u0443\u0441\u0441\u043a\u0438\u0439"};
// Names, tags and count go together by index: entry 1 shows "Deutsch" and stores "de". A new
// language needs all three changed.
const char* const kLanguageTags[] = {"en", "de", "fr", "ru"};
const int kLanguageCount = 4;

// Item data of a monitor entry that runs all monitors with this one as master.
const LPARAM kMultiMonitorItem = 1000;

std::wstring Translated(const char* key)
{
    return LanguageManager::Instance().TranslateWide(key);
}

// A translated format with one or two texts put in, through UTF-8 so that any language's
// characters pass the narrow formatter unchanged.
std::wstring FormatWide(const std::wstring& format, const std::wstring& first,
                        const std::wstring& second = std::wstring())
{
    // Two texts are always passed; a format with a single %s just leaves the second unused.
    const std::string text =
        FormatString(WideToMultiByte(format, CP_UTF8), WideToMultiByte(first, CP_UTF8).c_str(),
                     WideToMultiByte(second, CP_UTF8).c_str());
    return MultiByteToWide(text, CP_UTF8);
}

std::wstring AnsiText(const char* text, size_t capacity)
{
    // The text comes from a fixed array, so the length is limited to its capacity in case no NUL
    // ends it.
    return MultiByteToWide(std::string(text, strnlen(text, capacity)), CP_ACP);
}

int AddListEntry(HWND list, const std::wstring& text, LPARAM data)
{
    const LRESULT index =
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // A failed insertion gives a negative index, which is passed on; the callers test it before
    // they select the entry.
    if (index >= 0)
        SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
    return static_cast<int>(index);
}

bool HasModes(const AdapterInfo& adapter)
{
    // Only the first device is looked at, as an adapter has at most one here.
    return adapter.deviceCount > 0 && adapter.devices[0].modeCount > 0;
}
} // namespace

CSettingsDlg::CSettingsDlg() = default;
CSettingsDlg::~CSettingsDlg() = default;

INT_PTR CSettingsDlg::DoModal(HWND owner)
{
    return CModalDialog::DoModal(owner, IDD_SETTINGS);
}

bool CSettingsDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result)
{
    // The answer is 0 for each handled message except WM_INITDIALOG, which returns what
    // OnInitDialog says about the focus.
    result = 0;
    switch (message)
    {
    case WM_INITDIALOG:
        result = OnInitDialog();
        return true;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return true;
    case WM_CLOSE:
        // Closing the window works like Cancel: the changes in the tree are dropped unsaved.
        EndDialog(0);
        return true;
    case WM_NOTIFY:
    {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Notifications of other controls, and other ones of the link, go back unhandled so that
        // the dialog manager deals with them.
        if (!header || header->idFrom != IDC_WEBSITE_LINK || header->code != NM_CLICK)
            return false;
        OnWebsiteLink();
        return true;
    }
    case WM_HSCROLL:
        OnHScroll(reinterpret_cast<HWND>(lParam));
        return true;
    case WM_DESTROY:
        OnDestroy();
        return true;
    default:
        return false;
    }
}

void CSettingsDlg::OnCommand(int id, int notification)
{
    // Combo boxes number their notifications differently from buttons, so they are sorted out
    // before the test for BN_CLICKED.
    if (id == IDC_MONITOR_LIST || id == IDC_LANGUAGE_LIST)
    {
        // This one comes when the user has accepted a choice; a list closed without one writes
        // nothing to the tree.
        if (notification != CBN_SELENDOK)
            return;
        if (id == IDC_MONITOR_LIST)
            OnMonitorChanged();
        else
            OnLanguageChanged();
        return;
    }
    if (notification != BN_CLICKED)
        return;
    switch (id)
    {
    case IDOK:
        // A failed save has shown its box; a running wallpaper still reloads what is there.
        SaveSettings();
        // The message must follow the save, or the renderer could read the old values.
        PostReloadSettingsMessage();
        EndDialog(0);
        break;
    case IDCANCEL:
        EndDialog(0);
        break;
    case IDC_HIGH_QUALITY:
        // The quality is stored as 4 or 0, and UpdateQualityControls reads it back from the tree,
        // so it has to be written first.
        SetIntSetting("GraphicsQuality", IsChecked(IDC_HIGH_QUALITY) ? 4 : 0);
        UpdateQualityControls();
        break;
    case IDC_LOOK_AROUND:
        OnLookAround();
        break;
    case IDC_FOLLOW_CURSOR:
        SetIntSetting("FollowCursor", IsChecked(IDC_FOLLOW_CURSOR) ? 1 : 0);
        break;
    case IDC_MUSIC_ENABLED:
        OnMusicEnabled();
        break;
    case IDC_SOUNDS_ENABLED:
        OnSoundsEnabled();
        break;
    case IDC_PLAY_MY_MUSIC:
        SetIntSetting("UsePlaylist", IsChecked(IDC_PLAY_MY_MUSIC) ? 1 : 0);
        EnableItem(IDC_EDIT_PLAYLIST, IsChecked(IDC_PLAY_MY_MUSIC));
        break;
    case IDC_EDIT_PLAYLIST:
        OnEditPlaylist();
        break;
    case IDC_RUN_AT_STARTUP:
        OnRunAtStartup();
        break;
    case IDC_EXIT_ON_MOUSE_MOVE:
        // The setting is the reverse of the box: checked stores 0, unchecked stores 1.
        SetIntSetting("DisableOnMouseActivate", IsChecked(IDC_EXIT_ON_MOUSE_MOVE) ? 0 : 1);
        break;
    default:
        break;
    }
}

BOOL CSettingsDlg::OnInitDialog()
{
    LanguageManager& languages = LanguageManager::Instance();
    // The language and text block have to be set before any text is translated, here and in the
    // labels and caption below.
    languages.SetLanguage(ReadLanguageSetting());
    languages.SetTextBlock(kTextBlock);
    languages.TranslateDialog(m_hWnd);
    // The link control may answer its text without the markup the key holds, so its
    // translation is looked up by the key itself.
    SetWindowTextW(GetItem(IDC_WEBSITE_LINK), Translated(kLinkText).c_str());

    // The handles are fetched before any slider or label is set, because the update methods below
    // work on these members.
    m_hMonitorList = GetItem(IDC_MONITOR_LIST);
    m_hLanguageList = GetItem(IDC_LANGUAGE_LIST);
    m_hAntialiasing = GetItem(IDC_ANTIALIASING);
    m_hAntialiasingLabel = GetItem(IDC_ANTIALIASING_LABEL);
    m_hCameraSpeed = GetItem(IDC_CAMERA_SPEED);
    m_hCameraSpeedLabel = GetItem(IDC_CAMERA_SPEED_LABEL);
    m_hMusicVolume = GetItem(IDC_MUSIC_VOLUME);
    m_hMusicVolumeLabel = GetItem(IDC_MUSIC_VOLUME_LABEL);
    m_hSoundsVolume = GetItem(IDC_SOUNDS_VOLUME);
    m_hSoundsVolumeLabel = GetItem(IDC_SOUNDS_VOLUME_LABEL);

    // The tree must be filled first: GetIntSetting reads 0 for whatever is missing, and each
    // control below takes its state from there.
    LoadSettings();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    EnumerateDisplayModes(d3d);
    // Direct3D serves only the enumeration, so it is given up before the controls are filled.
    ReleaseComPtr(d3d);

    SetChecked(IDC_EXIT_ON_MOUSE_MOVE, GetIntSetting("DisableOnMouseActivate") == 0);

    SetTrackbar(m_hCameraSpeed, 4, GetIntSetting("CameraSpeed"));
    UpdateCameraSpeedLabel();

    // The level is remembered now because UpdateQualityControls, further down, writes it back to
    // the tree when high quality is on.
    m_nRememberedAntialiasing = GetIntSetting("AntialisingLevel");
    SetTrackbar(m_hAntialiasing, 3, m_nRememberedAntialiasing);
    UpdateAntialiasingLabel();

    const bool musicOn = GetIntSetting("DisableMusic") == 0;
    SetChecked(IDC_MUSIC_ENABLED, musicOn);
    SetTrackbar(m_hMusicVolume, 100, GetIntSetting("MusicVolumePercentage"));

    const bool soundsOn = GetIntSetting("DisableSound") == 0;
    SetChecked(IDC_SOUNDS_ENABLED, soundsOn);
    SetTrackbar(m_hSoundsVolume, 100, GetIntSetting("SoundsVolumePercentage"));

    const bool usePlaylist = GetIntSetting("UsePlaylist") != 0;
    SetChecked(IDC_PLAY_MY_MUSIC, usePlaylist);
    if (!usePlaylist)
        EnableItem(IDC_EDIT_PLAYLIST, false);
    if (!soundsOn)
    {
        EnableWindow(m_hSoundsVolume, FALSE);
        EnableWindow(m_hSoundsVolumeLabel, FALSE);
    }
    // This comes after the playlist step so that it has the last word: with music off the playlist
    // button is disabled even if the playlist is in use.
    if (!musicOn)
    {
        EnableWindow(m_hMusicVolume, FALSE);
        EnableWindow(m_hMusicVolumeLabel, FALSE);
        EnableItem(IDC_PLAY_MY_MUSIC, false);
        EnableItem(IDC_EDIT_PLAYLIST, false);
    }
    UpdateVolumeLabel(m_hMusicVolumeLabel, GetIntSetting("MusicVolumePercentage"));
    UpdateVolumeLabel(m_hSoundsVolumeLabel, GetIntSetting("SoundsVolumePercentage"));

    // Without a known installation there is no command to compare, so the box shows off.
    const std::string command = AutostartCommand();
    std::string stored;
    RegReadString(HKEY_CURRENT_USER, kRunKey, kRunValueName, stored, false);
    // The whole command must match, so an entry that points to another folder or has other
    // switches shows as off.
    SetChecked(IDC_RUN_AT_STARTUP, !command.empty() && stored == command);

    SetChecked(IDC_HIGH_QUALITY, GetIntSetting("GraphicsQuality") == 4);

    FillMonitorList();

    SendMessageW(m_hLanguageList, CB_RESETCONTENT, 0, 0);
    for (const wchar_t* name : kLanguageNames)
        SendMessageW(m_hLanguageList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    const std::string language = ReadLanguageSetting();
    // A stored tag that is not in the table leaves the first entry, English, selected.
    int selected = 0;
    for (int i = 0; i < kLanguageCount; ++i)
        if (language == kLanguageTags[i])
            selected = i;
    SendMessageW(m_hLanguageList, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);

    const std::wstring caption =
        FormatWide(Translated("%s %s Settings"), MultiByteToWide(kProductTitle, CP_ACP),
                   MultiByteToWide(kVersionText, CP_ACP));
    SetWindowTextW(m_hWnd, caption.c_str());

    SetChecked(IDC_LOOK_AROUND, GetIntSetting("LookAround") != 0);
    SetChecked(IDC_FOLLOW_CURSOR, GetIntSetting("FollowCursor") != 0);

    // This has to wait until the antialiasing slider has its range and the remembered level is
    // set. Without high quality it moves the slider to 0 and disables it.
    UpdateQualityControls();

    ShowWindow(m_hWnd, SW_SHOWNORMAL);
    // The icon is loaded without LR_SHARED, so the dialog owns it and OnDestroy has to free it.
    m_hIcon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_SETTINGS_ICON), IMAGE_ICON,
                   GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    if (m_hIcon)
        SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    // TRUE lets the system put the focus on the first control.
    return TRUE;
}

void CSettingsDlg::FillMonitorList()
{
    SendMessageW(m_hMonitorList, CB_RESETCONTENT, 0, 0);
    EnableWindow(m_hMonitorList, m_nMonitorCount > 1 ? TRUE : FALSE);

    const int current = GetIntSetting("CurMonitor");
    // The monitor count is held to the size of the tables, which also keeps listed below from
    // overflowing.
    const unsigned count = m_nMonitorCount < kMaxAdapters ? m_nMonitorCount : kMaxAdapters;
    unsigned listed[kMaxAdapters] = {};
    unsigned listedCount = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        // Adapters without usable modes are left out, so an entry's position can differ from its
        // adapter number. If adapter 1 of three has none, the second entry stands for adapter 2;
        // the number is therefore kept as item data.
        if (!HasModes(m_Adapters[i]))
            continue;
        const std::wstring name = AnsiText(m_Monitors[i].displayName, kMonitorTextLength);
        const int index = AddListEntry(m_hMonitorList, name, static_cast<LPARAM>(i));
        if (index >= 0 && static_cast<int>(i) == current)
            SendMessageW(m_hMonitorList, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        listed[listedCount++] = i;
    }

    // The combined entries need at least two monitors and a primary adapter whose caps report a
    // group of two or more.
    if (m_nMonitorCount < 2 || m_PrimaryCaps.NumberOfAdaptersInGroup < 2)
        return;
    const bool multiMonitor = GetIntSetting("EnableMultiMonitorMode") != 0;
    const std::wstring format = Translated("Multi-monitor: %s master");
    for (unsigned n = 0; n < listedCount; ++n)
    {
        const unsigned i = listed[n];
        const std::wstring name = AnsiText(m_Monitors[i].displayName, kMonitorTextLength);
        const int index = AddListEntry(m_hMonitorList, FormatWide(format, name),
                                       kMultiMonitorItem + static_cast<LPARAM>(i));
        // The first loop has already selected the plain entry of this adapter; in multi-monitor
        // mode the selection moves to its master entry.
        if (index >= 0 && multiMonitor && static_cast<int>(i) == current)
            SendMessageW(m_hMonitorList, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

void CSettingsDlg::OnMonitorChanged()
{
    const LRESULT index = SendMessageW(m_hMonitorList, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return;
    const LRESULT data =
        SendMessageW(m_hMonitorList, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    if (data == CB_ERR)
        return;
    // Adapter numbers stay below kMaxAdapters, far under 1000, so the two ranges cannot meet: data
    // 2 stores monitor 2 with the mode off, data 1002 stores monitor 2 with it on.
    const bool multiMonitor = data >= kMultiMonitorItem;
    SetIntSetting("EnableMultiMonitorMode", multiMonitor ? 1 : 0);
    SetIntSetting("CurMonitor", static_cast<int>(multiMonitor ? data - kMultiMonitorItem : data));
}

void CSettingsDlg::OnLanguageChanged()
{
    const LRESULT index = SendMessageW(m_hLanguageList, CB_GETCURSEL, 0, 0);
    if (index < 0 || index >= kLanguageCount)
        return;
    // Only the tree changes; the open dialog is not translated again here.
    m_Settings.Get("Language") = Node::Value(kLanguageTags[index]);
}

void CSettingsDlg::OnHScroll(HWND trackbar)
{
    // A window's own scroll bar sends this message without a control handle.
    if (!trackbar)
        return;
    // The position is asked from the control because the message carries it only while the thumb
    // is dragged or dropped.
    const int position = static_cast<int>(SendMessageW(trackbar, TBM_GETPOS, 0, 0));
    if (trackbar == m_hSoundsVolume)
    {
        SetIntSetting("SoundsVolumePercentage", position);
        UpdateVolumeLabel(m_hSoundsVolumeLabel, position);
    }
    else if (trackbar == m_hMusicVolume)
    {
        SetIntSetting("MusicVolumePercentage", position);
        UpdateVolumeLabel(m_hMusicVolumeLabel, position);
    }
    else if (trackbar == m_hCameraSpeed)
    {
        SetIntSetting("CameraSpeed", position);
        UpdateCameraSpeedLabel();
    }
    else if (trackbar == m_hAntialiasing)
    {
        SetIntSetting("AntialisingLevel", position);
        UpdateAntialiasingLabel();
    }
}

// High quality going off saves the level and forces 0; going on brings it back. With level 2, off
// remembers 2 and writes 0, and on writes 2 again. Run it once per switch: a second run while off
// would remember the 0. The remembered level lives only in the dialog, so OK with the box off
// saves 0.
void CSettingsDlg::UpdateQualityControls()
{
    const bool highQuality = GetIntSetting("GraphicsQuality") == 4;
    if (highQuality)
    {
        SetIntSetting("AntialisingLevel", m_nRememberedAntialiasing);
    }
    else
    {
        m_nRememberedAntialiasing = GetIntSetting("AntialisingLevel");
        SetIntSetting("AntialisingLevel", 0);
    }
    SendMessageW(m_hAntialiasing, TBM_SETPOS, TRUE, GetIntSetting("AntialisingLevel"));
    UpdateAntialiasingLabel();
    EnableWindow(m_hAntialiasing, highQuality ? TRUE : FALSE);
    EnableWindow(m_hAntialiasingLabel, highQuality ? TRUE : FALSE);
}

void CSettingsDlg::OnLookAround()
{
    const bool lookAround = IsChecked(IDC_LOOK_AROUND);
    SetIntSetting("LookAround", lookAround ? 1 : 0);
    // Either way the click turns exit on mouse movement off. Clearing the look-around box only
    // makes the other box usable again; it does not restore its earlier state.
    SetIntSetting("DisableOnMouseActivate", 1);
    SetChecked(IDC_EXIT_ON_MOUSE_MOVE, false);
    EnableItem(IDC_EXIT_ON_MOUSE_MOVE, !lookAround);
}

void CSettingsDlg::OnMusicEnabled()
{
    const bool musicOn = IsChecked(IDC_MUSIC_ENABLED);
    SetIntSetting("DisableMusic", musicOn ? 0 : 1);
    EnableWindow(m_hMusicVolume, musicOn ? TRUE : FALSE);
    EnableWindow(m_hMusicVolumeLabel, musicOn ? TRUE : FALSE);
    EnableItem(IDC_PLAY_MY_MUSIC, musicOn);
    // The button depends on two settings, so switching music on enables it only when the playlist
    // is in use.
    EnableItem(IDC_EDIT_PLAYLIST, musicOn && GetIntSetting("UsePlaylist") != 0);
}

void CSettingsDlg::OnSoundsEnabled()
{
    const bool soundsOn = IsChecked(IDC_SOUNDS_ENABLED);
    // The setting is stored the other way round from the box, as with the music.
    SetIntSetting("DisableSound", soundsOn ? 0 : 1);
    EnableWindow(m_hSoundsVolume, soundsOn ? TRUE : FALSE);
    EnableWindow(m_hSoundsVolumeLabel, soundsOn ? TRUE : FALSE);
}

void CSettingsDlg::OnRunAtStartup()
{
    // The box has already changed when the click arrives, so this is the new state.
    const bool checked = IsChecked(IDC_RUN_AT_STARTUP);
    const std::string command = AutostartCommand();
    // With no installation known there is nothing to start: the box cannot be switched on.
    if (command.empty())
    {
        SetChecked(IDC_RUN_AT_STARTUP, false);
        return;
    }
    // Switching off writes an empty text under the same name, which OnInitDialog then reads as
    // off.
    const std::string text = checked ? command : std::string();
    if (SUCCEEDED(RegWriteString(HKEY_CURRENT_USER, kRunKey, kRunValueName, text, false)))
        return;
    ShowPrompt(m_hWnd, Translated(kSaveErrorText), Translated("Error!"), MB_ICONERROR);
    // The registry was not changed, so the box goes back to what it showed before the click.
    SetChecked(IDC_RUN_AT_STARTUP, !checked);
}

void CSettingsDlg::OnWebsiteLink()
{
    // The event is sent only if there is an analytics client; the page is opened either way.
    if (const std::shared_ptr<GoogleAnalytics4>& client = SettingsAnalytics())
        client->SendEvent("VisitWebsiteClicked");
    const std::string address = WebsiteAddressFor(LanguageManager::Instance().GetLanguageTag());
    // While prompts are logged the address goes to the log and no browser is started.
    if (IsPromptLogged())
    {
        LogShellOpen(address);
        return;
    }
    // With no verb given the shell uses the default action, which opens a web address in the
    // user's browser.
    ShellExecuteW(nullptr, nullptr, MultiByteToWide(address, CP_ACP).c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
}

void CSettingsDlg::OnEditPlaylist()
{
    // The playlist dialog is not built yet; until it is the button does nothing.
}

void CSettingsDlg::OnDestroy()
{
    if (m_hIcon)
    {
        // The window does not take ownership of an icon set with WM_SETICON, so it is freed here;
        // the null then prevents a second release.
        DestroyIcon(m_hIcon);
        m_hIcon = nullptr;
    }
    PostQuitMessage(0);
}

void CSettingsDlg::UpdateAntialiasingLabel()
{
    static const wchar_t* const kLevels[] = {nullptr, L"2x", L"4x", L"8x"};
    const int level = GetIntSetting("AntialisingLevel");
    // The range test guards the table and also keeps its null entry at 0 from being used. Level 2
    // shows "4x"; 0 or a value out of range shows "Off".
    const std::wstring text = level >= 1 && level <= 3 ? kLevels[level] : Translated("Off");
    SetWindowTextW(m_hAntialiasingLabel, text.c_str());
}

void CSettingsDlg::UpdateCameraSpeedLabel()
{
    static const wchar_t* const kSpeeds[] = {L"0.5x", L"0.75x", L"1x", L"1.5x", L"2x"};
    const int speed = GetIntSetting("CameraSpeed");
    // A speed outside the table is shown as "1x", while the stored value stays as it is.
    SetWindowTextW(m_hCameraSpeedLabel, speed >= 0 && speed <= 4 ? kSpeeds[speed] : L"1x");
}

void CSettingsDlg::UpdateVolumeLabel(HWND label, int value)
{
    // 45 becomes "45%"; zero and negative values both show "Off".
    const std::wstring text =
        value < 1 ? Translated("Off") : MultiByteToWide(FormatString("%.01i%%", value), CP_ACP);
    SetWindowTextW(label, text.c_str());
}

std::string CSettingsDlg::AutostartCommand()
{
    const std::string directory = ReadInstallDirectory();
    if (directory.empty())
        return std::string();
    // The quotes keep a folder with blanks in one piece. OnRunAtStartup stores this text and
    // OnInitDialog compares against it, so a change in the format makes existing entries show as
    // off.
    return "\"" + directory + "\\" + kRendererFileName + "\" /w";
}

int CSettingsDlg::GetIntSetting(const char* name)
{
    // A value that is missing or of another type reads as 0. For the settings that start with
    // "Disable" this means the feature is on.
    if (!m_Settings.Exists(name, Node::Int))
        return 0;
    return m_Settings.Get(name).GetInt();
}

void CSettingsDlg::SetIntSetting(const char* name, int value)
{
    m_Settings.Get(name) = Node::Value(value);
}

bool CSettingsDlg::IsChecked(int id) const
{
    return IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED;
}

void CSettingsDlg::SetChecked(int id, bool checked)
{
    CheckDlgButton(m_hWnd, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void CSettingsDlg::EnableItem(int id, bool enabled)
{
    EnableWindow(GetItem(id), enabled ? TRUE : FALSE);
}

void CSettingsDlg::SetTrackbar(HWND trackbar, int maximum, int position)
{
    // The range goes first because the trackbar limits a position to its current range. Moving the
    // slider from code sends no WM_HSCROLL, so the tree is not written here.
    SendMessageW(trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(0, maximum));
    SendMessageW(trackbar, TBM_SETPOS, TRUE, position);
}
