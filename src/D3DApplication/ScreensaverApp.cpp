// CScreensaverApp: construction and the start of a run -- the restart switches, the
// single-instance rule, the log file, crash handling, the tuning tree, the installation
// directory and the scene-pack storage -- and the identity operations.
#include "D3DApplication/ScreensaverApp.h"

#include "D3DApplication/CrashReport.h"
#include "Graphics/CachedText.h"
#include "Graphics/Font.h"
#include "Utils/Log.h"
#include "Utils/Process.h"
#include "Utils/Storage.h"
#include "Utils/UIPrompt.h"
#include "Utils/Utils.h"
#include "settings/Shared/LanguageManager.h"

#include <cstdlib>
#include <ctime>
#include <shlobj.h>
#include <tlhelp32.h>

namespace
{
// Machine-wide key under HKEY_LOCAL_MACHINE. The switches read from it apply to every product of
// the maker, while a product's own settings lie one level below, under its title (SettingsKeyOf).
const char kMakerKey[] = "Software\\Vantorelle";

// Names of the kernel objects through which a new instance finds a running one. A changed name
// makes instances that use the old one invisible to it.
struct ModeNames
{
    const char* mutex;
    const char* quitEvent;
};

// Each mode has its own pair, so a screensaver starting up does not ask a running wallpaper to
// quit, nor the other way round.
ModeNames NamesOfMode(bool wallpaper)
{
    if (wallpaper)
        return {"Vantorelle Animated Wallpaper mutex", "Vantorelle Animated Wallpaper event"};
    return {"Vantorelle Screensaver mutex", "Vantorelle Screensaver event"};
}

// Gives the full path of this program, or an empty string when the query fails or the path does
// not fit; callers test for empty.
std::string ModulePath(DWORD size = 260)
{
    std::vector<char> path(size + 1, '\0');
    DWORD n = GetModuleFileNameA(nullptr, path.data(), size);
    // A truncated path is reported as n equal to size, so with the default 260 the longest path
    // accepted has 259 characters.
    if (n == 0 || n >= size)
        return std::string();
    return std::string(path.data(), n);
}

// On only for the exact text "1"; a missing value or other text counts as off.
bool MakerSwitchIsOn(const char* name)
{
    std::string text;
    return SUCCEEDED(RegReadString(HKEY_LOCAL_MACHINE, kMakerKey, name, text, true)) && text == "1";
}

// An empty directory stays empty, as a lone backslash would mean the root of the current drive.
std::string WithBackslash(std::string directory)
{
    if (!directory.empty() && directory.back() != '\\')
        directory += '\\';
    return directory;
}

// The file names of two process paths match when they are the same file, case aside.
bool SameExecutable(const std::string& a, const std::string& b)
{
    // An empty first path means the process could not be queried, and it must not match anything.
    // Otherwise the whole paths are compared, directory included.
    return !a.empty() && lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// The limited query right is enough for reading the path and is granted for more processes than
// full query access. Empty when the process cannot be opened or queried.
std::string ProcessImagePath(DWORD processId)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return std::string();
    char path[MAX_PATH * 2] = {};
    DWORD size = sizeof(path);
    std::string result;
    // The size goes in as the buffer's capacity and comes back as the path's length without its
    // terminator.
    if (QueryFullProcessImageNameA(process, 0, path, &size))
        result.assign(path, size);
    CloseHandle(process);
    return result;
}
} // namespace

CScreensaverApp::CScreensaverApp(std::string commandLine)
    : CD3DApplication(commandLine), m_Clock(GetGlobalTimer())
{
    // Both switches are found as lower-case text anywhere in the command line. The mode must be
    // known before the frame rate limit and the FPS key lock below are set.
    m_bWallpaperMode = commandLine.find("/w") != std::string::npos;
    m_bAutostartSwitch = commandLine.find("/a") != std::string::npos;
    m_dwCreationWidth = GetSystemMetrics(SM_CXSCREEN);
    m_dwCreationHeight = GetSystemMetrics(SM_CYSCREEN);
    if (m_bWallpaperMode)
        SetFrameRateLimit(25.0f);
    // The wallpaper keeps the frame counter key locked whatever the registry says; the screensaver
    // unlocks it only through the maker's switch.
    m_bFpsKeyLocked = m_bWallpaperMode || !MakerSwitchIsOn("EnableShowFPS");
    std::string vsync;
    // Without the value the base class's setting stays; with it, text other than "1" turns
    // vertical sync off.
    if (SUCCEEDED(RegReadString(HKEY_LOCAL_MACHINE, kMakerKey, "EnableVSync", vsync, true)))
        m_bVSync = vsync == "1";
    ReadVersion();
    if (m_bWallpaperMode && m_bAutostartSwitch)
    {
        // "/a" with "/w" writes the autostart value once, whatever it held.
        m_bRunAtStartup = m_bRunAtStartupChanged = true;
        // The write happens only while the changed flag is up, so both flags are raised for this
        // call and lowered afterwards. A later call then writes only if the user makes a choice
        // during the run.
        WriteRunAtStartup();
        m_bRunAtStartup = m_bRunAtStartupChanged = false;
    }
}

CScreensaverApp::~CScreensaverApp()
{
    m_Splash.DeleteTarget();
    // These global pointers would dangle once the object is gone. Comparing first leaves a handler
    // that another object has registered in place.
    if (Map::s_pTextureSizeModifier == this)
        Map::s_pTextureSizeModifier = nullptr;
    if (SoundObject::GetProgressHandler() == this)
        SoundObject::SetProgressHandler(nullptr);
    // A run that ended before its clean-up still lets go of its sounds and player.
    CScreensaverApp::ReleaseSounds();
}

// A failing step leaves m_strVersion at its initial value, so the version is either complete or
// untouched.
void CScreensaverApp::ReadVersion()
{
    const std::string path = ModulePath(259);
    if (path.empty())
        return;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0)
        return;
    std::vector<BYTE> block(size + 1, 0);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data()))
        return;
    // The pointer refers into the block read above and is valid only as long as that block lives.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info)
        return;
    char text[32];
    // The high word is the major and the low word the minor number: 0x00020005 gives "2.5".
    snprintf(text, sizeof(text), "%u.%u", static_cast<unsigned>(HIWORD(info->dwFileVersionMS)),
             static_cast<unsigned>(LOWORD(info->dwFileVersionMS)));
    m_strVersion = text;
}

// --- Create ------------------------------------------------------------------

HRESULT CScreensaverApp::Create(HINSTANCE hInstance)
{
    // The crash callbacks are static and know the product only by this title, so it is set before
    // a hook or a report can need it.
    SetCrashTitle(m_strTitle);
    g_pReportSentHook = &CScreensaverApp::WriteLastErrorReportTime;
    const std::string commandLine = GetCommandLineA();
    // The restart switches come before the single-instance step: such a run only shows its message
    // and must neither push out a running instance nor wait for the one that started it.
    if (commandLine.find("/SHOWNORES") != std::string::npos)
    {
        ShowMissingResourceAndExit();
        return E_ABORT;
    }
    if (commandLine.find("/SHOWEXCEPTION") != std::string::npos)
    {
        ShowExceptionReportAndExit();
        return E_ABORT;
    }
    if (!AcquireSingleInstance())
        return E_FAIL;
    CreateModeEvents();
    // In testing mode rand keeps its default seed, so its sequence is the same in each run.
    if (!IsTestingMode())
        srand(static_cast<unsigned>(time(nullptr)));
    SetWindowTitle();
    OpenLogFile();
    WriteLogHeader();

    // Suppresses the system's own crash dialog, leaving the report to the filter and hook
    // installed next. Crashes before this point do not reach them.
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(&CrashExceptionFilter);
    g_pCrashHook = &CScreensaverApp::OnCrash;

    m_TuningControl.LoadControlFile();
    std::string installation;
    RegReadString(HKEY_LOCAL_MACHINE, GetSettingsKey().c_str(), "AppPath", installation, true);
    g_Log.Print("Installation directory: %s\n", installation.c_str());
    // Registered after the control file is loaded, so this object is not the handler while the
    // initial values are read.
    m_TuningControl.SetChangeHandler(this);
    AddScenePackStorage();
    // Without its pack the renderer restarts to say so, and this run has ended.
    if (HasPendingExit())
        return E_ABORT;
    ReadSettings();
    CopyStartupDisplaySettings();
    // The system gives the same number for this text to every program that registers it, which
    // lets another process address this window with it.
    m_uReloadMessage = RegisterWindowMessageA("VantorelleReloadRegInfoMessage");
    WaitIfStartedByShell();

    HRESULT hr = CD3DApplication::Create(hInstance);
    return FAILED(hr) ? hr : S_OK;
}

// Reached in the process that GetScenePackDirectory starts. It ends with code 0, while the process
// that started it ends with 1.
void CScreensaverApp::ShowMissingResourceAndExit()
{
    LanguageManager& languages = LanguageManager::Instance();
    ShowPrompt(nullptr,
               languages.Translate("Can't find the resource file! Please reinstall screensaver."),
               languages.Translate("Error!"), MB_ICONERROR, IDOK);
    SetPendingExit(0);
}

void CScreensaverApp::ShowExceptionReportAndExit()
{
    // The crashed run's log is looked for in the system folder, whatever its log directory.
    const std::string logPath = GetSystemWow64Dir() + "\\" + m_strName + ".log";
    ReadSettings();
    // The dump is looked for where the crashed run's filter wrote it.
    s_pShowCrashReport({logPath, CrashDumpPath()}, m_strTitle);
    // The real report dialog ends the process itself; this code takes effect when a replacement
    // shower returns.
    SetPendingExit(kCrashExitCode);
}

// Asks for ownership at creation. If the name already exists, the handle is still valid but
// ownership is not given. The last error has to be read before another call can overwrite it, and
// the result tells only whether there is a handle.
bool CScreensaverApp::TryCreateInstanceMutex(bool* existed)
{
    m_hInstanceMutex = CreateMutexA(nullptr, TRUE, NamesOfMode(m_bWallpaperMode).mutex);
    *existed = GetLastError() == ERROR_ALREADY_EXISTS;
    return m_hInstanceMutex != nullptr;
}

// Works in stages: take the name, ask the holder to quit and give it up to a second, then
// terminate other copies and try ten times, 500 ms apart. That is about six seconds before it
// gives up. On success the handle stays open, because the name lasts only while some handle to it
// does.
bool CScreensaverApp::AcquireSingleInstance()
{
    bool existed = false;
    TryCreateInstanceMutex(&existed);
    if (!existed)
        return true;

    const ModeNames names = NamesOfMode(m_bWallpaperMode);
    if (HANDLE quit = OpenEventA(EVENT_MODIFY_STATE, FALSE, names.quitEvent))
    {
        SetEvent(quit);
        CloseHandle(quit);
    }
    // Returns early if the holder releases the mutex or ends. The result is not needed, since the
    // next creation shows whether the name is still in use.
    WaitForSingleObject(m_hInstanceMutex, 1000);
    // Our own handle also keeps the name alive, so without this the next attempt would find the
    // mutex existing even after the other instance has gone. The closes after the later attempts
    // serve the same end.
    CloseHandle(m_hInstanceMutex);
    bool created = TryCreateInstanceMutex(&existed);
    if (!existed)
        return true;
    if (created)
        CloseHandle(m_hInstanceMutex);

    TerminateOtherRenderers();
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        created = TryCreateInstanceMutex(&existed);
        if (created && !existed)
            return true;
        if (created)
            CloseHandle(m_hInstanceMutex);
        m_hInstanceMutex = nullptr;
        SleepWithTimerResolution(500);
    }
    // A mutex that could not be made at all does not keep the run from starting.
    return !created;
}

// Only other running copies of this very program are ended, never another product's renderer.
void CScreensaverApp::TerminateOtherRenderers()
{
    const std::string self = ModulePath(MAX_PATH * 2);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32 entry = {};
    // Process32First fails unless the structure's size is filled in.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    {
        // This process would pass both checks below and end itself.
        if (entry.th32ProcessID == GetCurrentProcessId())
            continue;
        // A cheap, case-sensitive test on the file name that spares opening most processes; the
        // full path then decides.
        if (!strstr(entry.szExeFile, " Screensaver.exe"))
            continue;
        if (!SameExecutable(ProcessImagePath(entry.th32ProcessID), self))
            continue;
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
        if (!process)
            continue;
        // Termination is only requested here and may finish later, which is why
        // AcquireSingleInstance keeps retrying afterwards.
        TerminateProcess(process, 9);
        CloseHandle(process);
    }
    CloseHandle(snapshot);
}

void CScreensaverApp::CreateModeEvents()
{
    // Auto-reset and initially unsignalled: one signal satisfies one wait and then clears itself.
    // It is created only after the older instance has been dealt with, so that instance's event
    // was the one opened before.
    m_hQuitEvent = CreateEventA(nullptr, FALSE, FALSE, NamesOfMode(m_bWallpaperMode).quitEvent);
    if (m_bWallpaperMode)
    {
        // Only a wallpaper creates this event, so a screensaver that cannot open it has no
        // wallpaper to pause.
        m_hPauseEvent =
            CreateEventA(nullptr, FALSE, FALSE, "Vantorelle Animated Wallpaper pause event");
        return;
    }
    // A screensaver pauses a running wallpaper.
    if (HANDLE pause =
            OpenEventA(EVENT_MODIFY_STATE, FALSE, "Vantorelle Animated Wallpaper pause event"))
    {
        SetEvent(pause);
        CloseHandle(pause);
    }
}

void CScreensaverApp::SetWindowTitle()
{
    SYSTEMTIME now;
    // The year is that of UTC, which can differ from the local one around New Year.
    GetSystemTime(&now);
    char notice[64];
    snprintf(notice, sizeof(notice), " (c) %u Vantorelle", static_cast<unsigned>(now.wYear));
    m_strWindowTitle = ModeTitle() + notice;
}

std::string CScreensaverApp::LogFilePath()
{
    std::string directory;
    RegReadString(HKEY_LOCAL_MACHINE, kMakerKey, "LogsRootDir", directory, true);
    if (directory.empty())
        directory = GetSystemWow64Dir();
    return WithBackslash(directory) + m_strName + ".log";
}

void CScreensaverApp::OpenLogFile()
{
    if (MakerSwitchIsOn("DisableLogging"))
        return;
    g_Log.Open(LogFilePath().c_str());
}

void CScreensaverApp::WriteLogHeader()
{
    // The date and time are those of this source file's compilation, so they move on only when it
    // is recompiled.
    g_Log.Print("%s %s (%s %s)\n", ModeTitle().c_str(), m_strVersion.c_str(), __DATE__, __TIME__);
    g_Log.Print("Architecture: x64\n");
    g_Log.Print("Build Hash: %s\n", GetBuildHash().c_str());
}

void CScreensaverApp::AddScenePackStorage()
{
    // Lives until the process ends and stays in front of the program's resources.
    static Storage::CDiskStorage* packStorage = new Storage::CDiskStorage();
    // This call can also set a pending exit, which Create checks right after this method; an empty
    // directory leaves the storage unregistered.
    const std::string directory = GetScenePackDirectory();
    if (directory.empty())
        return;
    packStorage->SetRootDirectory(directory);
    Storage::CMainStorage::GetInstance().AddStorage(packStorage, true);
    g_Log.Print("Adding disk storage: %s\n", directory.c_str());
}

// Delays a wallpaper whose parent process is the Windows shell, as at logon. One pass over the
// process list collects this process's parent and a shell process: with explorer.exe as 400 and
// this process as 900 with parent 400, the ids match and the run waits five seconds.
void CScreensaverApp::WaitIfStartedByShell()
{
    if (!m_bWallpaperMode)
        return;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    DWORD parent = 0, shell = 0;
    bool seenSelf = false;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    {
        if (entry.th32ProcessID == GetCurrentProcessId())
        {
            parent = entry.th32ParentProcessID;
            seenSelf = true;
        }
        else if (lstrcmpiA(entry.szExeFile, "explorer.exe") == 0 && (!seenSelf || shell == 0))
            shell = entry.th32ProcessID;
        // Both ids are known, so the rest of the list is not needed.
        if (seenSelf && shell != 0)
            break;
    }
    CloseHandle(snapshot);
    if (!seenSelf || shell == 0 || parent != shell)
        return;
    g_Log.Print("Autorun\n");
    SleepWithTimerResolution(5000);
}

// --- Installed files -----------------------------------------------------------

std::string CScreensaverApp::FindInstalledFile(const std::string& fileName)
{
    // The order of this list is the order of preference, since the first directory that holds the
    // file wins. Empty entries are allowed and skipped in the search.
    std::vector<std::string> directories;
    const std::string module = ModulePath(261);
    directories.push_back(module.substr(
        0, module.find_last_of('\\') == std::string::npos ? 0 : module.find_last_of('\\')));
    std::string value;
    if (SUCCEEDED(
            RegReadString(HKEY_LOCAL_MACHINE, GetSettingsKey().c_str(), "AppPath", value, true)))
        directories.push_back(value);
    const std::string uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    for (const std::string& suffix :
         {std::string("_is1"), std::string(" and Animated Wallpaper_is1")})
    {
        // The string is reused, so clearing it keeps a failed read from adding the previous
        // directory again.
        value.clear();
        RegReadString(HKEY_LOCAL_MACHINE, (uninstall + m_strTitle + suffix).c_str(),
                      "InstallLocation", value, true);
        directories.push_back(value);
    }
    char programFiles[MAX_PATH] = {};
    if (SHGetSpecialFolderPathA(nullptr, programFiles, CSIDL_PROGRAM_FILES, FALSE))
        directories.push_back(std::string(programFiles) + "\\" + m_strId);
    char current[2048] = {};
    if (GetCurrentDirectoryA(sizeof(current), current))
        directories.push_back(current);

    for (const std::string& directory : directories)
    {
        if (directory.empty())
            continue;
        const std::string candidate = WithBackslash(directory) + fileName;
        if (GetFileAttributesA(candidate.c_str()) != INVALID_FILE_ATTRIBUTES)
            return candidate;
    }
    return std::string();
}

// Returns the pack's directory with its trailing backslash, so "C:\A\simple.sss" gives "C:\A\".
// Without a pack it starts this program again to show the message and returns an empty string.
std::string CScreensaverApp::GetScenePackDirectory()
{
    const std::string pack = FindInstalledFile(m_strId + ".sss");
    if (!pack.empty())
    {
        const size_t slash = pack.find_last_of('\\');
        return slash == std::string::npos ? std::string() : pack.substr(0, slash + 1);
    }
    g_Log.Critical("Can't find external SSS file\n");
    const std::string self = ModulePath(260);
    g_Log.Close();
    if (self.empty())
        return std::string();
    PROCESS_INFORMATION info = {};
    if (!StartProgram(self, " /SHOWNORES", &info))
        return std::string();
    // Closing the handles does not end the new process; it only gives up this one's hold on it.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // Set only once the other process has started. If it could not be started, the directory is
    // empty and no exit is pending.
    SetPendingExit(1);
    return std::string();
}

// --- Identity ------------------------------------------------------------------

std::string CScreensaverApp::GetLanguage()
{
    std::string text;
    RegReadString(HKEY_LOCAL_MACHINE, GetSettingsKey().c_str(), "Language", text, true);
    for (const char* code : {"de", "fr", "ru"})
    {
        // The stored text must match in full, such as "3: de" for German; a missing or different
        // value falls through to English.
        if (text == std::string("3: ") + code)
            return code;
    }
    return "en";
}

// The hash is kept after the first successful read. While it is empty, each call looks for the
// resource again.
std::string CScreensaverApp::GetBuildHash()
{
    if (!m_strBuildHash.empty())
        return m_strBuildHash;
    HRSRC info = FindResourceA(nullptr, "BUILDHASH", MAKEINTRESOURCEA(10));
    if (!info)
        return m_strBuildHash;
    HGLOBAL handle = LoadResource(nullptr, info);
    const char* bytes = handle ? static_cast<const char*>(LockResource(handle)) : nullptr;
    if (!bytes)
        return m_strBuildHash;
    const DWORD size = SizeofResource(nullptr, info);
    // Raw resource data need not end in a zero, so the length is limited to the resource's size.
    m_strBuildHash.assign(bytes, strnlen(bytes, size));
    return m_strBuildHash;
}

// The language and text block are chosen at the first call and hold for the whole process; a later
// change of the registry value shows only in a new run.
std::string CScreensaverApp::Translate(const std::string& text)
{
    static bool chosen = false;
    LanguageManager& languages = LanguageManager::Instance();
    if (!chosen)
    {
        chosen = true;
        languages.SetLanguage(GetLanguage());
        languages.SetTextBlock("Screensaver");
    }
    return languages.Translate(text);
}

// The progress numbers are ignored, and each call counts as one step of the loading screen.
// Loading runs on the window's thread, so emptying the queue here keeps the window responding.
// False tells the loader to stop.
bool CScreensaverApp::OnLoadingProgress(UINT64, UINT64)
{
    DrawLoadingScreen(1);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        // Closing the window while the scene loads ends the run at once.
        if (msg.message == WM_CLOSE)
        {
            SetPendingExit(kClosedWhileLoadingExitCode);
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

// Create registers this object for tuning changes, but none needs action here; a derived class can
// override it.
void CScreensaverApp::OnTuningChanged(const std::string&, float&) {}
