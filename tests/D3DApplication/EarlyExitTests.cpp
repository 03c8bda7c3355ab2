// The runs that end before their end: each ending's exit code, what it shows or logs, and that
// the steps after it do not run -- Create returns a failure and Run returns the code at once.
// The endings that restart the renderer (the missing pack, the crash report) and the exit codes
// the process ends with are checked on the real program in tests/Renderer/test_start_up.py.
#include "D3DApplication/CrashReport.h"
#include "D3DApplication/ScreensaverApp.h"
#include "D3DApplication/ScreensaverOverlayState.h"
#include "Graphics/DeviceStateCache.h"
#include "Support/TestDevice.h"
#include "Utils/Log.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace
{
// A screensaver application whose device checks and preparation answer from the test and whose
// scene load is the test's; the rest of its start-up is the real one.
class EndingApp : public CScreensaverApp
{
public:
    EndingApp() : CScreensaverApp("") { SetDefaultSettings(); }

    // A failure here refuses every format and behavior, so no device is listed and creation ends
    // with the message about missing hardware devices.
    HRESULT ConfirmDevice(D3DCAPS9*, DWORD, D3DFORMAT) override { return confirmAnswer; }
    HRESULT PrepareDevice() override { return prepareAnswer; }
    // Without a loader the scene load does nothing, so only the case that sets one acts in the
    // middle of the start-up.
    void InitScene() override
    {
        if (sceneLoader)
            sceneLoader();
    }
    void ReleaseScene() override {}
    void RenderScene() override {}

    // The shell's own creation steps, without the screensaver's single instance and log file.
    HRESULT CreateShell() { return CD3DApplication::Create(GetModuleHandleA(nullptr)); }

    using CD3DApplication::HandleDeviceCreationFailure;
    using CScreensaverApp::ShowExceptionReportAndExit;
    using CScreensaverApp::ShowMissingResourceAndExit;

    // Both answers start as success, so a case changes only the step that it wants to fail.
    HRESULT confirmAnswer = S_OK;
    HRESULT prepareAnswer = S_OK;
    std::function<void()> sceneLoader;
};

int g_CrashReports = 0;

// Takes the place of the real crash hook. Its return value becomes the exit code of the run, which
// is why the case without a hook ends with 0 instead.
INT CountCrashReport()
{
    ++g_CrashReports;
    return CScreensaverApp::kCrashExitCode;
}

int g_CrashReportsShown = 0;

// Has the signature of s_pShowCrashReport and only counts, so no dialog waits for an answer during
// the test.
void CountShownReport(const std::vector<std::string>&, const std::string&)
{
    ++g_CrashReportsShown;
}

class EarlyExitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Makes the prompts go to the log instead of the screen, where a message box would stop
        // the test run; the cases then look for the texts in the log.
        SetEnvironmentVariableA("COPPERGLEN_PROMPT_LOG", "1");
        // The hook is a global of the process, so the old value is kept here and put back in
        // TearDown.
        m_SavedHook = g_pCrashHook;
        g_pCrashHook = &CountCrashReport;
        g_CrashReports = 0;
    }
    void TearDown() override
    {
        g_pCrashHook = m_SavedHook;
        SetEnvironmentVariableA("COPPERGLEN_PROMPT_LOG", nullptr);
        // A created device took the state cache and the loading screen's logo.
        LoadingScreenState::Instance().Reset();
        // The state cache has to refer to the shared test device again, or later tests would work
        // with states of the device made here. Nothing is done when the machine gives no test
        // device.
        if (IDirect3DDevice9* device = TestDevice::Get().Device())
            DeviceStateCache::Instance()->SetDefaultStates(device);
    }

private:
    CrashHook m_SavedHook = nullptr;
};

bool Contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}
} // namespace

TEST_F(EarlyExitTest, EachEndingSetsItsExitCodeAndNothingAfterItRuns)
{
    // An empty exit code means that no ending was requested, which is not the same as ending with
    // 0. A null logged text means that nothing particular is required in the log, and each text in
    // notLogged belongs to a step that must not have run.
    const struct
    {
        const char* name;
        std::function<void(EndingApp&)> step;
        std::optional<INT> exitCode;
        int crashReports;
        const char* logged;
        std::vector<const char*> notLogged;
    } cases[] = {
        {"no usable device",
         [](EndingApp& app)
         {
             app.confirmAnswer = E_FAIL;
             EXPECT_TRUE(FAILED(app.CreateShell()));
         },
         0,
         0,
         "No hardware-accelerated Direct3D devices were found.",
         {"Caps = "}},
        {"the device preparation fails",
         [](EndingApp& app)
         {
             app.prepareAnswer = E_FAIL;
             EXPECT_TRUE(FAILED(app.CreateShell()));
         },
         CScreensaverApp::kCrashExitCode,
         1,
         "Error in d3dapp, line 1553\n",
         {"Using device"}},
        {"the device preparation fails with no crash hook",
         [](EndingApp& app)
         {
             // The loop has just installed the counting hook, so it is removed inside the step.
             // The same failure is then still logged, but the exit code is 0 and no report is
             // counted.
             g_pCrashHook = nullptr;
             app.prepareAnswer = E_FAIL;
             EXPECT_TRUE(FAILED(app.CreateShell()));
         },
         0,
         0,
         "Error in d3dapp, line 1553\n",
         {"Using device"}},
        {"the device is lost at its creation",
         [](EndingApp& app) { app.HandleDeviceCreationFailure(D3DERR_DEVICELOST); },
         0,
         0,
         nullptr,
         {"Prompt: ", "Error in d3dapp"}},
        {"the video memory is short at the device's creation",
         [](EndingApp& app) { app.HandleDeviceCreationFailure(D3DERR_OUTOFVIDEOMEMORY); },
         0,
         0,
         "Not enough video memory for selected mode.",
         {"Error in d3dapp"}},
        {"the device creation fails otherwise",
         [](EndingApp& app) { app.HandleDeviceCreationFailure(D3DERR_NOTAVAILABLE); },
         CScreensaverApp::kCrashExitCode,
         1,
         "Error in d3dapp, line 1569\n",
         {"Prompt: "}},
        {"the restart that shows the missing pack",
         [](EndingApp& app) { app.ShowMissingResourceAndExit(); },
         0,
         0,
         "Prompt: Error!: Can't find the resource file! Please reinstall screensaver.\n",
         {}},
        {"the restart that offers the crash report",
         [](EndingApp& app)
         {
             g_CrashReportsShown = 0;
             CScreensaverApp::s_pShowCrashReport = &CountShownReport;
             app.ShowExceptionReportAndExit();
             // The pointer is static and would outlive this case, so the real dialog is put back
             // at once.
             CScreensaverApp::s_pShowCrashReport = &ShowCrashReportDialog;
             EXPECT_EQ(1, g_CrashReportsShown);
         },
         CScreensaverApp::kCrashExitCode,
         0,
         nullptr,
         {}},
        {"a close while the scene loads",
         [](EndingApp& app)
         {
             app.sceneLoader = [&app]
             {
                 // The close goes to the queue of this thread and not to a window. OnProgress
                 // finds it there and returns false, which tells the loader to stop; Create then
                 // fails without logging it as an error of the device objects.
                 PostThreadMessageA(GetCurrentThreadId(), WM_CLOSE, 0, 0);
                 EXPECT_FALSE(app.OnProgress(0, 2));
             };
             EXPECT_TRUE(FAILED(app.CreateShell()));
         },
         CScreensaverApp::kClosedWhileLoadingExitCode,
         0,
         "Using device",
         {"Sound initialization", "Error: InitDeviceObjects FAILED", "Error in d3dapp"}},
        {"the scene loads on without a close",
         [](EndingApp& app) { EXPECT_TRUE(app.OnProgress(0, 2)); },
         std::nullopt,
         0,
         nullptr,
         {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Done for each row because SetUp runs only once for the whole loop, and one of the rows
        // clears the hook.
        g_pCrashHook = &CountCrashReport;
        g_CrashReports = 0;
        // Each row needs its own application, since an ending once set stays with it and a later
        // one would not replace it.
        EndingApp app;
        const size_t logMark = g_Log.GetText().size();

        c.step(app);

        const std::string log = g_Log.GetText().substr(logMark);
        ASSERT_EQ(c.exitCode.has_value(), app.HasPendingExit()) << log;
        // Without an ending the code also reads 0, so HasPendingExit, checked just before, is what
        // tells the two apart.
        EXPECT_EQ(c.exitCode.value_or(0), app.GetPendingExitCode());
        if (c.exitCode)
        {
            // Run is called only when an ending is pending, as it then returns the code at once
            // instead of starting the message loop.
            EXPECT_EQ(*c.exitCode, app.Run());
        }
        // Counted after Run, so a second report made there would show up too.
        EXPECT_EQ(c.crashReports, g_CrashReports);
        if (c.logged)
        {
            EXPECT_TRUE(Contains(log, c.logged)) << log;
        }
        for (const char* piece : c.notLogged)
            EXPECT_FALSE(Contains(log, piece)) << piece << "\n" << log;
        app.Finish(0);
    }
}

TEST_F(EarlyExitTest, TheFirstEndingCounts)
{
    EndingApp app;
    app.ShowMissingResourceAndExit();
    // On its own this failure gives kCrashExitCode, as a row above shows, so a result of 0 proves
    // that the first ending was kept.
    app.HandleDeviceCreationFailure(D3DERR_NOTAVAILABLE);
    EXPECT_EQ(0, app.GetPendingExitCode());
}
