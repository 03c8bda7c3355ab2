// CScreensaverApp: the renderer's application class between the Direct3D application and the
// city scene -- start-up with its single-instance rule, log, tuning, storage and settings; the
// device objects and loading screen; the frame overlay; input; the wallpaper's tray control and
// watches; the end of a run and restarts.
#pragma once

#include "D3DApplication/HotKey.h"
#include "D3DApplication/InputEvent.h"
#include "D3DApplication/SoundObject.h"
#include "D3DApplication/TrayMenu.h"
#include "D3DApplication/d3dapp.h"
#include "Graphics/Map.h"
#include "Scene/Scene.h"
#include "Utils/Timer.h"
#include "Utils/TuningControl.h"
#include "settings/Shared/Node.h"

#include <d3dx9math.h>
#include <memory>
#include <optional>
#include <shellapi.h>
#include <string>
#include <vector>

class Font;
class CachedText;
class Camera;
class CMusicPlayer;
enum class ScreensaverAction;

// The wallpaper's command line: the renderer's own path in quotes, then "/w".
std::string BuildWallpaperCommandLine();

class CScreensaverApp : public CD3DApplication,
                        public TuningControl::CChangeHandler,
                        public Map::CTextureSizeModifier,
                        public Scene::CLoadingProgressHandler,
                        public SoundObject::CLoadingProgressHandler
{
public:
    // The exit codes of the runs that end early with a code of their own.
    static constexpr INT kCrashExitCode = 1;
    static constexpr INT kClosedWhileLoadingExitCode = 3;

    explicit CScreensaverApp(std::string commandLine);
    ~CScreensaverApp() override;

    // Overrides of the Direct3D application.
    HRESULT PrepareDevice() override;
    HRESULT InitDeviceObjects() override;
    HRESULT ResetDevice() override;
    HRESULT Render() override;
    HRESULT DeleteDeviceObjects() override;
    void PollEvents() override;
    void SelectDisplayMode(UINT adapter) override;
    HRESULT Create(HINSTANCE hInstance) override;
    INT Run() override;
    LRESULT MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    std::string Translate(const std::string& text) override;
    std::string GetProductName() override { return m_strName; }
    std::string GetProductId() override { return m_strId; }
    std::string GetVersion() override { return m_strVersion; }
    std::string GetLanguage() override;
    std::string GetBuildHash() override;

    // The screensaver application's own operations.
    virtual void ResumeLoopingSounds() {}
    virtual void DrawLoadingScreen(UINT increment);
    virtual void DrawHotKeyHelp(D3DCOLOR colour, UINT x, UINT y, UINT lineStep);
    virtual void DrawLoadingExtras() {}
    virtual int GetHelpOpacity();
    virtual void ShowHotKeyHelp();
    virtual std::string FindInstalledFile(const std::string& fileName);
    // Without an installed pack the renderer restarts to say so and this run ends with exit code
    // 1; the directory is then empty.
    virtual std::string GetScenePackDirectory();
    // The input hooks, for the screensaver's presses and mouse moves and for the sound switch;
    // each returns true when it took the event.
    virtual bool OnKeyDown(HWND hWnd, const InputEvent& press);
    virtual bool OnMouseMove(HWND hWnd, const InputEvent& move);
    virtual bool OnUserMessage(HWND hWnd, const InputEvent& soundSwitch);
    virtual void InitScene() = 0;
    // Once a run: the sound device for the scene sounds, then the music player.
    virtual void InitSounds();
    virtual int ReadSettings();
    virtual void SetDefaultSettings();
    virtual void SetSoundsVolume(int percent, bool positionedOnly);
    // Stops and deletes the scene sounds, then the music player.
    virtual void ReleaseSounds();
    virtual void ReleaseScene() = 0;
    // The sounds follow their objects and the listener the scene's current camera.
    virtual void UpdateSoundPositions();
    virtual void RenderScene() = 0;
    virtual void SetDefaultDeviceStates();
    virtual bool OnHotKey(int key);
    void AddHotKey(int key, int ignored, UINT message, const std::string& keyName,
                   const std::string& description, std::function<bool(void*)> handler, void* data);

    // Never null: without a sound device the sound has no buffer and plays nothing. The
    // application owns it.
    SoundObject* CreateSound(const char* name, bool control3D, bool controlFrequency);
    SoundObject* CreateSound(const std::string& name, bool control3D);
    void OnSoundLoadingStep() override;

    void ChooseFont();
    float GetMonitorAspectRatio();
    // Draws the loading picture when one is due and dispatches the waiting messages; false once
    // a close came, which ends the run with kClosedWhileLoadingExitCode.
    bool OnLoadingProgress(UINT64 loaded, UINT64 total);
    bool OnProgress(int32_t index, int32_t total) override
    {
        return OnLoadingProgress(index, total);
    }
    void OnTuningChanged(const std::string& path, float& value) override;
    void ModifySize(const std::string& name, UINT& width, UINT& height) override;

    // The crash hook: offers the crash report at most once a day, by a restart that shows it or,
    // when the restart cannot start, by showing it here; the run ends with kCrashExitCode.
    static INT OnCrash();
    // Marks today as the day a report was sent.
    static void WriteLastErrorReportTime();
    // The title the crash callbacks know the product by: its registry key and the report's
    // sender name.
    static void SetCrashTitle(const std::string& title);

    // The crash callbacks' ways out: the restart that shows the report, and the report shown in
    // this process (which ends the process). Win32 and the real dialog unless a test sets its own.
    using ProgramStarter = bool (*)(const std::string& path, const std::string& arguments,
                                    PROCESS_INFORMATION* info);
    using CrashReportShower = void (*)(const std::vector<std::string>& files,
                                       const std::string& senderName);
    static ProgramStarter s_pStartProgram;
    static CrashReportShower s_pShowCrashReport;

    // The wallpaper's control from its tray icon, and the watches that stop or pause it.
    void ShowTrayMessage(const std::string& text);
    // 0 when the message was handled here, -1 when the caller goes on with it.
    int OnTrayMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    void StopWallpaper();
    void StartWallpaper();
    // Starts a new wallpaper instance and closes this one.
    void RestartProgram();
    // Starts the settings program with "/c" and does not wait for it.
    void OpenSettingsProgram();
    void ToggleSoundsInWallpaper();
    void ToggleMusicInWallpaper();
    // Whether the user's desktop wallpaper changed since the last change notification seen.
    bool HasWallpaperChanged();
    void ReadRunAtStartup();
    // Writes the autostart value, only once the choice was made during this run.
    void WriteRunAtStartup();

    TuningControl& GetTuningControl() { return m_TuningControl; }
    Node& GetSettings() { return m_Settings; }
    // An int setting: its value when the entry holds an int, else 0.
    int GetIntSetting(const std::string& name);
    // Writes an int value back to the product's settings key, in the settings' text form.
    void WriteIntSetting(const char* name, unsigned value);
    void SetIntDefault(const std::string& name, int value);

protected:
    // Start-up steps. The restarts' own runs: each shows its message or report and ends the run.
    void ShowMissingResourceAndExit();
    void ShowExceptionReportAndExit();
    bool AcquireSingleInstance();
    bool TryCreateInstanceMutex(bool* existed);
    void TerminateOtherRenderers();
    void CreateModeEvents();
    void SetWindowTitle();
    // The log's path: the maker's log directory, else the 32-bit system directory.
    std::string LogFilePath();
    void OpenLogFile();
    void WriteLogHeader();
    void AddScenePackStorage();
    void CopyStartupDisplaySettings();
    // A per-adapter setting ("ModeWidth1"), falling back to its unnumbered name when empty.
    int NumberedSetting(const char* name, UINT adapter);
    void WaitIfStartedByShell();
    void ReadVersion();
    static std::string SettingsKeyOf(const std::string& title)
    {
        return "Software\\Vantorelle\\" + title;
    }
    std::string GetSettingsKey() const { return SettingsKeyOf(m_strTitle); }
    std::string ModeTitle() const { return m_bWallpaperMode ? m_strWallpaperTitle : m_strTitle; }
    void SleepWithTimerResolution(DWORD milliseconds) { PreciseSleep(milliseconds); }

    // Input: what the input rules decided, done.
    void ActOnInput(ScreensaverAction action, HWND hWnd, const InputEvent& event);
    void StopForCompositionChange();

    // The end of a run.
    void DeleteMainScene();
    void LogFrameRateSummary();
    void WriteShowFpsBack();
    // Opens the settings program once the loop has ended and waits for it a while.
    void StartSettingsAfterRun();
    // The screen-saver file in the 32-bit system directory: on NTFS the name with underscores
    // for blanks when that file exists.
    std::string ScreensaverFilePath();
    void TearDownWallpaper();
    void RestoreDesktop(DesktopWallpaper& desktop);

    // The wallpaper's control.
    void SetUpWallpaperControl();
    void AddTrayIcon();
    void WatchDesktop();
    void ToggleRunAtStartup();
    void OpenTrayMenu(HWND target);
    TrayMenuStates ReadTrayMenuStates();
    bool DisplayModeChanged();
    // The sounds and music go silent for a stop or a pause, and Start or a resume lets them
    // play again, each only as far as the settings let them play in the wallpaper.
    void MuteForWallpaper();
    void UnmuteForWallpaper();
    void ResumeDrawing();
    void CheckPause();
    void ToggleWallpaperSetting(const char* name, bool* mutedForWallpaper,
                                const std::function<void()>& toggleMute);

    // The sound set-up's steps.
    void ApplyDistanceFactor();
    void WarmUpSound(SoundObject& sound);
    // Wallpaper mode keeps the sounds and the music silent unless the settings let them play.
    void MuteSoundsForWallpaper();
    // The listener at the camera, shifted along its view direction, handed to the device.
    void PlaceListener(Camera& camera, float forwardShift);

    // The device objects' set-up and the loading screen.
    void LinkTuningParameters();
    void ApplyGammaSetting();
    void ChooseTextureQuality();
    void RegisterHotKeys();
    void ApplyCustomFrameRateLimit();
    bool DeviceReadyForLoadingScreen();
    // Whether the count calls for a loading picture now, and at which percentage.
    bool IsLoadingPictureDue(UINT* percentage);
    void LoadLogo(float windowHeight);
    void ClearLoadingTarget();
    void DrawLoadingPicture(UINT percentage, float sx, float height);
    void QueueLoadingText(UINT percentage, float sx, float height);
    void DrawProgressBar(UINT percentage, float sx, float height);
    // 1.5 for a back buffer up to 640 pixels wide, falling to 1.0 beyond 1280.
    float SmallScreenFactor() const;
    void BuildHotKeyHelp();

    // The frame overlay.
    void DrawFrame();
    TuningDrawParams BuildTuningDrawParams();
    // How far coloured text sits left of and above its shadow, in pixels of this screen.
    D3DXVECTOR2 ShadowShift();
    void DrawTuningOverlay();
    void DrawFrameCounter();
    void UpdateFrameStatistics();
    void LogVideoMemoryOnce();

    // Identity.
    std::string m_strName = "Simple";
    std::string m_strTitle = m_strName + " 3D Screensaver";
    std::string m_strWallpaperTitle;
    std::string m_strId = "simple";
    std::string m_strVersion = std::string(1, '\x01');
    std::string m_strBuildHash;
    bool m_bAutostartSwitch = false;

    // Kernel objects.
    HANDLE m_hInstanceMutex = nullptr;
    int m_bPaused = 0;
    HANDLE m_hQuitEvent = nullptr;
    HANDLE m_hPauseEvent = nullptr;

    // The wallpaper's tray icon and menu.
    NOTIFYICONDATAA m_TrayIcon = {};
    UINT m_uTaskbarCreatedMessage = 0;
    HWND m_hMenuTargetWindow = nullptr;
    // The watch on the user's desktop wallpaper.
    std::string m_strSavedDesktopWallpaper;
    HANDLE m_hDesktopChangeEvent = nullptr;
    HKEY m_hDesktopKey = nullptr;
    bool m_bRunAtStartup = false;
    bool m_bRunAtStartupChanged = false;
    bool m_bSoundsMutedForWallpaper = false;
    bool m_bMusicMutedForWallpaper = false;
    // The pause's checks run once a second, counted from the first poll.
    std::optional<DWORD> m_LastWallpaperCheck;

    // Overlay font and text.
    std::unique_ptr<Font> m_pFont;
    std::unique_ptr<CachedText> m_pText;
    float m_fFontScale = 1.0f;
    float m_OverlayColour[4] = {0.43137258f, 0.43137258f, 0.43137258f, 1.0f};

    Scene* m_pMainScene = nullptr;
    Node m_Settings;

    // Frame counter.
    int m_nShowFPS = 0;
    bool m_bShowFPSChanged = false;
    CLocalTimer m_Clock;
    bool m_bFpsKeyLocked = false;

    float m_fMonitorAspectRatio = 4.0f / 3.0f;
    float m_TextScales[4] = {1.5f, 1.35f, 1.2f, 1.1f};
    int m_nHighQualityTextures = 1;
    bool m_bOpenSettingsOnExit = false;
    UINT m_uReloadMessage = 0;
    TuningControl m_TuningControl;
    std::vector<HotKey> m_HotKeys;

    // Frame statistics.
    DWORD m_dwStatFrames = 0;
    float m_fMinFPS = 0;
    float m_fMaxFPS = 0;
    float m_fFirstFrameTime = 0;
    bool m_bFirstFrame = true;
    bool m_bFirstRateSample = true;

    // Loading screen.
    UINT m_nLoadingCount = 0;
    UINT m_nLoadingTotal = 0;
    float m_fGamma = 1.0f;
    D3DVIEWPORT9 m_Viewport = {};

    // Input.
    int m_nFirstMouseX = -1;
    int m_nFirstMouseY = -1;
    bool m_bFrameDrawn = false;

    // Sound and music.
    bool m_bSoundsPending = true;
    bool m_bSoundsReady = false;
    bool m_bMusicPending = true;
    bool m_bMusicReady = false;
    std::vector<SoundObject*> m_SceneSounds;
    CMusicPlayer* m_pMusicPlayer = nullptr;

    D3DCOLOR m_ClearColor = 0xFF000000;
};
