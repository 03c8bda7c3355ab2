// The power management on a scripted power interface: the time-outs read at start, the monitor's
// switch-off on its count-down or the manager program's event, input bringing it back, the
// system's sleep and its failures, and a wallpaper following the monitor's state.
#include "D3DApplication/PowerManagement.h"
#include "D3DApplication/d3dapp.h"
#include "D3DApplicationTestAccess.h"

#include "Support/LogCapture.h"
#include "Support/TestDevice.h"
#include "Utils/Timer.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using Access = D3DApplicationTestAccess;

// The name under which the class is registered and the window created; the two must agree.
const char kWindowClass[] = "PowerManagementTest";

// The system's answers as a test sets them; every call is written into the journal.
class FakePowerApi : public PowerApi
{
public:
    // The policy is copied out when the call succeeds. On failure the caller's structure stays as
    // it was.
    bool GetCurrentPowerPolicies(PowerPolicy& answer) override
    {
        return Answer("GetCurrentPowerPolicies", policiesError, [&] { answer = policy; });
    }
    bool GetSystemPowerStatus(SYSTEM_POWER_STATUS& status) override
    {
        // The line status is the one field filled in; the rest of the caller's structure is
        // untouched.
        return Answer("GetSystemPowerStatus", statusError,
                      [&] { status.ACLineStatus = acLineStatus; });
    }
    bool GetPowerOffTimeout(UINT& seconds) override
    {
        return Answer("GetPowerOffTimeout", powerOffTimeoutError,
                      [&] { seconds = powerOffTimeout; });
    }
    bool SetSuspendState() override
    {
        return Answer("SetSuspendState", suspendError, [] {});
    }
    bool SetSystemPowerState() override
    {
        return Answer("SetSystemPowerState", powerStateError, [] {});
    }
    void BroadcastMonitorOff() override { calls.push_back("BroadcastMonitorOff"); }
    // A null handle, the default, stands for a failed registration and sends a wallpaper on to the
    // monitor device.
    HPOWERNOTIFY RegisterMonitorPowerNotification(HWND) override
    {
        calls.push_back("RegisterMonitorPowerNotification");
        return notification;
    }
    void UnregisterPowerNotification(HPOWERNOTIFY) override
    {
        calls.push_back("UnregisterPowerNotification");
    }
    HANDLE OpenMonitorDevice() override
    {
        calls.push_back("OpenMonitorDevice");
        return monitorDevice;
    }
    void CloseMonitorDevice(HANDLE) override { calls.push_back("CloseMonitorDevice"); }
    bool GetDevicePowerState(HANDLE, bool& on) override
    {
        return Answer("GetDevicePowerState", devicePowerError, [&] { on = monitorOnDevice; });
    }
    // The two clocks leave no entry in the journal, so tests can compare the recorded calls
    // exactly. This one counts seconds for the stopwatch behind the monitor's count-down; the
    // milliseconds below drive the sleep count-down. A test moves each by hand.
    double ReadStopwatchClock() override { return clock; }
    DWORD ReadMilliseconds() override { return milliseconds; }

    bool Called(const std::string& call) const
    {
        for (const std::string& made : calls)
            if (made == call)
                return true;
        return false;
    }

    // 0: the call succeeds; otherwise it fails with this error code.
    DWORD policiesError = ERROR_NOT_SUPPORTED;
    DWORD statusError = 0;
    // Together with the policies' error this makes both sources of time-outs fail by default, so a
    // test has to clear one of the errors before anything counts down.
    DWORD powerOffTimeoutError = ERROR_INVALID_PARAMETER;
    DWORD suspendError = 0;
    DWORD powerStateError = 0;
    DWORD devicePowerError = 0;

    PowerPolicy policy;
    BYTE acLineStatus = 1;
    UINT powerOffTimeout = 0;
    HPOWERNOTIFY notification = nullptr;
    // The value CreateFile returns on failure, so by default there is no monitor device to poll.
    HANDLE monitorDevice = INVALID_HANDLE_VALUE;
    bool monitorOnDevice = true;
    double clock = 1000;
    DWORD milliseconds = 50000;
    std::vector<std::string> calls;

private:
    // Records the call first, so that failed calls appear in the journal too. Then it either sets
    // the error code and returns false, or runs fill to hand the scripted values out.
    template <typename Fill> bool Answer(const char* call, DWORD error, Fill fill)
    {
        calls.push_back(call);
        if (error)
        {
            // The code under test logs the number it finds with GetLastError, for example 50 for
            // ERROR_NOT_SUPPORTED.
            SetLastError(error);
            return false;
        }
        fill();
        return true;
    }
};

// A Direct3D application on the shared test device with a hidden window of its own, drawing and
// ready, that records the sound switch it sends itself and its power hooks. Its frames clear the
// back buffer white.
class PowerTestApp : public CD3DApplication
{
public:
    // Prepares everything up to the power set-up, which each test calls itself after scripting the
    // interface. The window is created without WS_VISIBLE and so stays hidden.
    PowerTestApp(FakePowerApi& api, bool wallpaper) : CD3DApplication("")
    {
        m_bWallpaperMode = wallpaper;
        RegisterApplicationWindowClass(kWindowClass);
        Access::SetWindow(*this,
                          CreateWindowA(kWindowClass, "Power test", WS_POPUP, 0, 0, 64, 64, nullptr,
                                        nullptr, GetModuleHandleA(nullptr), nullptr));
        Access::UseDevice(*this, TestDevice::Get().Device());
        Access::SetPowerApi(*this, &api);
        Access::SetActive(*this, true);
        Access::SetReady(*this, true);
    }

    // The shared device is detached first, so that the application does not take it along. The
    // loop then empties the thread's message queue, quit messages included, because whatever
    // stayed there would reach the next test's application.
    ~PowerTestApp() override
    {
        Access::UseDevice(*this, nullptr);
        DestroyWindow(GetMainWindow());
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }

    // Notes the switch and still passes the message on, so the base class handles it as usual. The
    // value is 1 when the monitor goes off and 0 when it comes back.
    LRESULT MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uMsg == WM_USER)
            soundSwitches.push_back(static_cast<int>(wParam));
        return CD3DApplication::MsgProc(hWnd, uMsg, wParam, lParam);
    }
    HRESULT Render() override
    {
        // White, so that the black picture before the monitor's switch-off can be told from a
        // drawn frame.
        return GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    }
    void OnMonitorPower(bool on) override { monitorPower.push_back(on); }
    void OnResumeSuspend() override { ++resumes; }

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendToApplication(*this, message, wParam, lParam);
    }
    // The leading colons name the free function; without them the member would call itself.
    bool TakeCloseRequest() { return ::TakeCloseRequest(*this); }

    using CD3DApplication::m_nNoMonitorSleep;

    std::vector<int> soundSwitches;
    std::vector<bool> monitorPower;
    int resumes = 0;
};

// The global clock's next step after a short wait: 0 while it is paused.
float ClockStep(CTimer* clock)
{
    // Gives a running clock time to advance, so that a step of 0 can be put down to the pause.
    Sleep(5);
    clock->Update();
    return clock->GetElapsedTime();
}

// A policy whose mains idle action is sleep (2).
PowerPolicy Policy(unsigned videoAc, unsigned idleAc, unsigned videoDc, unsigned idleDc)
{
    // The arguments are in seconds, mains before battery. The battery's idle action keeps its
    // default.
    PowerPolicy policy;
    policy.videoTimeoutAc = videoAc;
    policy.idleTimeoutAc = idleAc;
    policy.videoTimeoutDc = videoDc;
    policy.idleTimeoutDc = idleDc;
    policy.idleAc.action = 2;
    return policy;
}

LPARAM Position(int x, int y)
{
    // The casts keep the low 16 bits of each coordinate, the form in which mouse messages carry
    // them.
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Named events as the manager program makes them, closed with the test.
class ManagerEvent
{
public:
    // The event is manual-reset and starts clear, so it stays set until Reset and a look with
    // IsSet does not consume it. It must be made before SetUpPower, which looks the manager's
    // events up by name.
    explicit ManagerEvent(const char* name) : m_hEvent(CreateEventA(nullptr, TRUE, FALSE, name)) {}
    ~ManagerEvent() { CloseHandle(m_hEvent); }
    // Each object owns its handle, and a copy would close it a second time.
    ManagerEvent(const ManagerEvent&) = delete;
    ManagerEvent& operator=(const ManagerEvent&) = delete;

    // A wait of zero milliseconds returns at once and just reports the state.
    bool IsSet() const { return WaitForSingleObject(m_hEvent, 0) == WAIT_OBJECT_0; }
    void Set() { SetEvent(m_hEvent); }
    void Reset() { ResetEvent(m_hEvent); }

private:
    HANDLE m_hEvent;
};

class PowerManagementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestDevice::Get().Device())
            GTEST_SKIP() << TestDevice::Get().Error();
        // The clock is shared by the whole process and may have been left paused.
        GetGlobalTimer()->Resume();
    }
    void TearDown() override
    {
        // As the clean-up leaves both: the screensaver's set-up marks one as running.
        SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, FALSE, nullptr, 0);
        // A test that ends with the monitor off leaves the clock paused, which would stop the
        // tests after it.
        GetGlobalTimer()->Resume();
    }

    // Belongs to the fixture, so it outlives the applications made in the test bodies and still
    // holds the calls their destructors make.
    FakePowerApi api;
};
} // namespace

// The readings trace one run: 10 to 20 counts 10 seconds, 20 to 40 counts nothing, and from 40 it
// goes on, so 41 reads 11 and 45 reads 15. Had the stop at 25 moved the end of the first span, 41
// would read 16.
TEST(PowerStopwatch, LeavesTheStoppedSpansOut)
{
    PowerStopwatch stopwatch;
    stopwatch.Start(10);
    EXPECT_DOUBLE_EQ(5, stopwatch.GetTime(15));
    stopwatch.Stop(20);
    EXPECT_DOUBLE_EQ(10, stopwatch.GetTime(30));
    // The second stop keeps the first's time.
    stopwatch.Stop(25);
    stopwatch.Start(40);
    EXPECT_DOUBLE_EQ(11, stopwatch.GetTime(41));
    // Starting a running stopwatch changes nothing.
    stopwatch.Start(45);
    EXPECT_DOUBLE_EQ(15, stopwatch.GetTime(45));
}

TEST_F(PowerManagementTest, AScreensaverTakesItsTimeOutsFromThePolicyAndTheIdleTime)
{
    // Each row scripts the interface and names the resulting time-outs and count-downs. With 100
    // seconds already idle, 600 leaves 500 and 1200 leaves 1100, while a time-out of 0 leaves 0
    // and not -100. Readable policies win over the system's monitor time-out: on mains 600 is
    // used, not 300. An unknown power status counts as mains, even though the row's line status is
    // 0.
    const struct
    {
        const char* name;
        DWORD powerOffTimeoutError;
        UINT powerOffTimeout;
        DWORD policiesError;
        DWORD statusError;
        BYTE acLineStatus;
        bool noMonitorSleep;
        DWORD monitorTimeOut, sleepTimeOut;
        float monitorCountDown, sleepCountDown;
        std::vector<std::string> logged;
    } cases[] = {
        {"as under Wine: nothing can be read",
         ERROR_INVALID_PARAMETER,
         0,
         ERROR_NOT_SUPPORTED,
         0,
         1,
         false,
         0,
         0,
         0,
         0,
         {"PM: current idle timeout: 100.000000\n", "PM: MonitorPowerOffTimeOut: 0\n",
          "PM: GetCurrentPowerPolicies call failed! Error code: 50\n"}},
        {"the system's monitor time-out without policies",
         0,
         600,
         ERROR_NOT_SUPPORTED,
         0,
         1,
         false,
         600,
         0,
         500,
         0,
         {"PM: MonitorPowerOffTimeOut: 600\n"}},
        {"on mains",
         0,
         300,
         0,
         0,
         1,
         false,
         600,
         1200,
         500,
         1100,
         {"PM: IdleAc.Action: 2\n", "PM: VideoTimeoutAc: 600\n", "PM: IdleTimeoutDc: 900\n",
          "PM: ACLineStatus: 1\n"}},
        {"on battery", 0, 300, 0, 0, 0, false, 120, 900, 20, 800, {"PM: ACLineStatus: 0\n"}},
        {"the power status unknown",
         0,
         300,
         0,
         ERROR_GEN_FAILURE,
         0,
         false,
         600,
         1200,
         500,
         1100,
         {"PM: GetSystemPowerStatus call failed! Error code: 31\n"}},
        {"monitor sleep disabled",
         0,
         300,
         0,
         0,
         1,
         true,
         0,
         1200,
         0,
         1100,
         {"PM: Disabling monitor sleep mode\n"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakePowerApi fake;
        fake.powerOffTimeoutError = c.powerOffTimeoutError;
        fake.powerOffTimeout = c.powerOffTimeout;
        fake.policiesError = c.policiesError;
        fake.policy = Policy(600, 1200, 120, 900);
        fake.statusError = c.statusError;
        fake.acLineStatus = c.acLineStatus;
        PowerTestApp app(fake, false);
        // The switch and the idle time both have to be in place before SetUpPower, which works the
        // count-downs out from them.
        app.m_nNoMonitorSleep = c.noMonitorSleep;
        Access::SetIdleTimeAtStart(app, 100);
        LogCapture log;
        Access::SetUpPower(app);

        EXPECT_EQ(c.monitorTimeOut, Access::MonitorPowerOffTimeOut(app));
        EXPECT_EQ(c.sleepTimeOut, Access::SleepTimeOut(app));
        EXPECT_FLOAT_EQ(c.monitorCountDown, Access::MonitorCountDown(app));
        EXPECT_FLOAT_EQ(c.sleepCountDown, Access::SleepCountDown(app));
        const std::string text = log.Take();
        for (const std::string& line : c.logged)
            EXPECT_TRUE(Contains(text, line)) << line << " in\n" << text;
        // Asking for the monitor's state is a wallpaper's business; a screensaver does not
        // register.
        EXPECT_FALSE(fake.Called("RegisterMonitorPowerNotification"));
        // The stopwatch runs from the set-up.
        fake.clock += 2;
        EXPECT_DOUBLE_EQ(2, Access::PowerStopwatchTime(app));
    }
}

TEST_F(PowerManagementTest, TheMonitorGoesOffAfterTheTimeOutLessTheIdleTimeOfStopwatchTime)
{
    api.powerOffTimeoutError = 0;
    api.powerOffTimeout = 600;
    PowerTestApp app(api, false);
    Access::SetIdleTimeAtStart(app, 100);
    Access::SetUpPower(app);
    LogCapture log;

    // The count-down starts at 600 - 100 = 500 seconds. The passes come at 0, 499.5 and 500.5
    // seconds of stopwatch time, so the first two stay below it and the third goes past.
    Access::IdlePass(app);
    api.clock += 499.5;
    Access::IdlePass(app);
    EXPECT_FALSE(Access::MonitorOff(app));
    EXPECT_TRUE(app.IsActive());
    EXPECT_TRUE(app.soundSwitches.empty());

    api.clock += 1;
    Access::IdlePass(app);
    EXPECT_TRUE(Access::MonitorOff(app));
    EXPECT_FALSE(app.IsActive());
    EXPECT_TRUE(api.Called("BroadcastMonitorOff"));
    EXPECT_EQ(std::vector<int>{1}, app.soundSwitches);
    EXPECT_EQ(std::vector<bool>{false}, app.monitorPower);
    // The global clock is paused along with the drawing.
    EXPECT_EQ(0, ClockStep(app.GetTimer()));
    EXPECT_TRUE(Contains(log.Take(), "PM: sending SC_MONITORPOWER\n"));
    // The stopwatch stands while the monitor is off.
    const double stopped = Access::PowerStopwatchTime(app);
    api.clock += 3600;
    EXPECT_DOUBLE_EQ(stopped, Access::PowerStopwatchTime(app));
}

TEST_F(PowerManagementTest, TheMonitorsLastPictureIsBlack)
{
    api.powerOffTimeoutError = 0;
    api.powerOffTimeout = 60;
    PowerTestApp app(api, false);
    // A device of the app's own window whose back buffer keeps its picture past the present.
    D3DPRESENT_PARAMETERS pp = TestDevice::Get().PresentParameters();
    // With the copying swap effect the back buffer is still defined after Present, so the picture
    // last presented can be read from it.
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.hDeviceWindow = app.GetMainWindow();
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(S_OK, TestDevice::Get().Direct3D()->CreateDevice(
                        D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, app.GetMainWindow(),
                        D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device));
    // Replaces the shared device the constructor set; SetUpPower and the passes below work on this
    // one.
    Access::UseDevice(app, device);
    Access::SetUpPower(app);
    for (int pass = 0; pass < 3; ++pass)
        Access::IdlePass(app);
    SurfacePixels pixels;
    ASSERT_EQ(S_OK, TestDevice::ReadRenderTarget(device, pixels));
    // Fatal, because the black found later proves something just when the buffer was white before.
    ASSERT_EQ(0xFFFFFFu, pixels.RgbAt(pixels.width / 2, pixels.height / 2)) << "a frame drawn";

    api.clock += 61;
    Access::IdlePass(app);
    ASSERT_TRUE(Access::MonitorOff(app));
    ASSERT_EQ(S_OK, TestDevice::ReadRenderTarget(device, pixels));
    EXPECT_EQ(0u, pixels.RgbAt(pixels.width / 2, pixels.height / 2));
    // The application must let go of the device before the test releases it, since its destructor
    // runs after that.
    Access::UseDevice(app, nullptr);
    device->Release();
}

TEST_F(PowerManagementTest, ATimeOutOfZeroNeverCountsDown)
{
    const struct
    {
        const char* name;
        PowerPolicy policy;
    } cases[] = {
        {"no monitor time-out", Policy(0, 60, 0, 60)},
        {"no sleep time-out", Policy(60, 0, 60, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakePowerApi fake;
        fake.policiesError = 0;
        fake.policy = c.policy;
        PowerTestApp app(fake, false);
        Access::SetUpPower(app);
        // The passes see both clocks at 0, 1000 and 2000 seconds, far beyond the 60 of either
        // case, so a count-down that runs at all has run out.
        for (int pass = 0; pass < 3; ++pass)
        {
            Access::IdlePass(app);
            fake.clock += 1000;
            fake.milliseconds += 1000000;
        }
        // In each case one count-down is zero and the other is not, so the checks show that
        // neither one sets the other off. The request to close comes with the sleep and not with
        // the monitor.
        const bool monitorCounts = c.policy.videoTimeoutAc != 0;
        const bool sleepCounts = c.policy.idleTimeoutAc != 0;
        EXPECT_EQ(monitorCounts, Access::MonitorOff(app));
        EXPECT_EQ(monitorCounts, fake.Called("BroadcastMonitorOff"));
        EXPECT_EQ(sleepCounts, fake.Called("SetSuspendState"));
        EXPECT_EQ(sleepCounts, app.TakeCloseRequest());
    }
}

TEST_F(PowerManagementTest, TheManagerProgramsPowerOffEventAloneDecides)
{
    // Made before SetUpPower, so that it finds both events. Being declared before the application,
    // they are also closed after it is gone.
    ManagerEvent powerOff("Vantorelle lullcast event monitor power off");
    ManagerEvent stopTimer("Vantorelle lullcast event stop timer");
    api.powerOffTimeoutError = 0;
    api.powerOffTimeout = 60;
    PowerTestApp app(api, false);
    LogCapture log;
    Access::SetUpPower(app);
    const std::string setUp = log.Take();
    EXPECT_TRUE(Contains(setUp, "PM: Found m_hMonitorPowerTimerStopEvent\n"
                                "PM: Found m_hMonitorPowerOffEvent\n"))
        << setUp;

    // Long past the time-out, and the count-down stays up while the event is clear.
    for (int pass = 0; pass < 3; ++pass)
    {
        Access::IdlePass(app);
        api.clock += 1000;
    }
    EXPECT_FALSE(Access::MonitorOff(app));
    // The spent count-down is held at 1 and does not go below zero or switch the monitor off.
    EXPECT_FLOAT_EQ(1, Access::MonitorCountDown(app));

    powerOff.Set();
    Access::IdlePass(app);
    EXPECT_TRUE(Access::MonitorOff(app));
    // The manager program is told to stop its own timer once the monitor goes off.
    EXPECT_TRUE(stopTimer.IsSet());
    EXPECT_TRUE(Contains(log.Take(), "PM: m_hMonitorPowerOffEvent is signaling\n"));
}

TEST_F(PowerManagementTest, OnlyKeysButtonsAndMovesToANewPlaceAreInput)
{
    // The steps build on each other, since a move counts by comparison with the place before it,
    // so their order matters. The two moves that count change x alone and then y alone.
    const struct
    {
        UINT message;
        LPARAM lParam;
        bool input;
    } sequence[] = {
        // The window gets a move when it appears: the first only records its place.
        {WM_MOUSEMOVE, Position(10, 10), false},
        {WM_MOUSEMOVE, Position(10, 10), false},
        {WM_MOUSEMOVE, Position(11, 10), true},
        {WM_MOUSEMOVE, Position(11, 12), true},
        {WM_KEYDOWN, 0, true},
        {WM_KEYUP, 0, false},
        {WM_LBUTTONDOWN, 0, true},
        {WM_LBUTTONUP, 0, false},
        {WM_RBUTTONDOWN, 0, true},
        {WM_MBUTTONDOWN, 0, true},
        {WM_MOUSEWHEEL, 0, false},
    };
    ManagerEvent restartTimer("Vantorelle lullcast event restart timer");
    api.policiesError = 0;
    api.policy = Policy(600, 1200, 600, 1200);
    PowerTestApp app(api, false);
    Access::SetUpPower(app);
    for (const auto& step : sequence)
    {
        SCOPED_TRACE(testing::Message()
                     << "message 0x" << std::hex << step.message << " at " << std::dec
                     << LOWORD(step.lParam) << "," << HIWORD(step.lParam));
        // The values 5 and 7 occur in no time-out here, so an untouched count-down can be told
        // from one restarted at 600 or 1200. The event is cleared as well, because it stays set
        // from the step before.
        Access::MonitorCountDown(app) = 5;
        Access::SleepCountDown(app) = 7;
        restartTimer.Reset();
        app.Send(step.message, 0, step.lParam);
        // Input restarts both count-downs from the whole time-outs.
        EXPECT_FLOAT_EQ(step.input ? 600 : 5, Access::MonitorCountDown(app));
        EXPECT_FLOAT_EQ(step.input ? 1200 : 7, Access::SleepCountDown(app));
        EXPECT_EQ(step.input, restartTimer.IsSet());
    }
}

TEST_F(PowerManagementTest, InputBringsTheMonitorBackOnAndTellsTheManagerWhichWay)
{
    ManagerEvent startTimer("Vantorelle lullcast event start timer");
    ManagerEvent restartTimer("Vantorelle lullcast event restart timer");
    api.powerOffTimeoutError = 0;
    api.powerOffTimeout = 60;
    PowerTestApp app(api, false);
    Access::SetUpPower(app);
    Access::IdlePass(app);
    api.clock += 61;
    Access::IdlePass(app);
    ASSERT_TRUE(Access::MonitorOff(app));
    const double stopped = Access::PowerStopwatchTime(app);
    api.clock += 1000;
    LogCapture log;

    // A key while the monitor is off signals the start event, as the manager's timer has been
    // stopped. The same key with the monitor already on, further down, signals the restart event
    // and sends no second sound switch.
    app.Send(WM_KEYDOWN, VK_SPACE);
    EXPECT_FALSE(Access::MonitorOff(app));
    EXPECT_TRUE(app.IsActive());
    EXPECT_EQ((std::vector<int>{1, 0}), app.soundSwitches);
    EXPECT_GT(ClockStep(app.GetTimer()), 0);
    EXPECT_TRUE(startTimer.IsSet());
    EXPECT_FALSE(restartTimer.IsSet());
    EXPECT_TRUE(Contains(log.Take(), "PM: monitor power on\n"));
    // The stopwatch goes on from where it stood.
    api.clock += 1;
    // The 1000 seconds with the monitor off are left out, and just the one second after the key is
    // added.
    EXPECT_DOUBLE_EQ(stopped + 1, Access::PowerStopwatchTime(app));
    // No monitor hook on the way back: the sound switch told the application.
    EXPECT_EQ(std::vector<bool>{false}, app.monitorPower);

    // Cleared by hand, since a manual-reset event would still be set from the first key.
    startTimer.Reset();
    app.Send(WM_KEYDOWN, VK_SPACE);
    EXPECT_FALSE(startTimer.IsSet());
    EXPECT_TRUE(restartTimer.IsSet());
    EXPECT_EQ((std::vector<int>{1, 0}), app.soundSwitches);
}

TEST_F(PowerManagementTest, TheMonitorPowerCommandSwitchesTheMonitorOffInTheNextPass)
{
    api.powerOffTimeoutError = 0;
    api.powerOffTimeout = 600;
    PowerTestApp app(api, false);
    Access::SetUpPower(app);
    LogCapture log;
    // An lParam of 2 asks for the display to be shut off. The message alone changes nothing yet;
    // the next pass acts on it, long before the 600 seconds are over.
    app.Send(WM_SYSCOMMAND, SC_MONITORPOWER, 2);
    EXPECT_TRUE(Contains(log.Take(), "SC_MONITORPOWER received.\n"));
    EXPECT_FALSE(Access::MonitorOff(app));
    Access::IdlePass(app);
    EXPECT_TRUE(Access::MonitorOff(app));
}

TEST_F(PowerManagementTest, TheSleepCountDownSuspendsAndGivesUpWhenNothingCanSleep)
{
    // The second call is tried after the first has failed. When both fail the time-out becomes 0,
    // which ends the count-down, so the attempt is not repeated. The request to close comes in all
    // three cases.
    const struct
    {
        const char* name;
        DWORD suspendError, powerStateError;
        std::vector<std::string> calls;
        DWORD sleepTimeOutAfter;
        std::vector<std::string> logged;
    } cases[] = {
        {"the system sleeps", 0, 0, {"SetSuspendState"}, 60, {"PM: executing SetSuspendState\n"}},
        {"it hibernates instead",
         ERROR_ACCESS_DENIED,
         0,
         {"SetSuspendState", "SetSystemPowerState"},
         60,
         {"PM: SetSuspendState call failed! Error code: 5\n"}},
        {"neither",
         ERROR_ACCESS_DENIED,
         ERROR_NOT_SUPPORTED,
         {"SetSuspendState", "SetSystemPowerState"},
         0,
         {"PM: SetSuspendState call failed! Error code: 5\n",
          "PM: SetSystemPowerState call failed! Error code: 50\n"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakePowerApi fake;
        fake.policiesError = 0;
        fake.policy = Policy(0, 60, 0, 60);
        fake.suspendError = c.suspendError;
        fake.powerStateError = c.powerStateError;
        PowerTestApp app(fake, false);
        // The system still sleeps when the monitor may not.
        app.m_nNoMonitorSleep = 1;
        Access::SetUpPower(app);
        LogCapture log;
        // The first pass measures from itself.
        fake.milliseconds += 100000;
        // The 100 seconds before this pass do not count. From here 59.9 seconds are still short of
        // the 60, and 0.2 more take it to 60.1.
        Access::IdlePass(app);
        fake.milliseconds += 59900;
        Access::IdlePass(app);
        ASSERT_FALSE(fake.Called("SetSuspendState"));
        fake.milliseconds += 200;
        // Emptied so that the comparison below sees the calls of the last pass alone.
        fake.calls.clear();
        Access::IdlePass(app);

        EXPECT_EQ(c.calls, fake.calls);
        EXPECT_TRUE(app.TakeCloseRequest());
        EXPECT_EQ(c.sleepTimeOutAfter, Access::SleepTimeOut(app));
        const std::string text = log.Take();
        for (const std::string& line : c.logged)
            EXPECT_TRUE(Contains(text, line)) << line << " in\n" << text;
    }
}

TEST_F(PowerManagementTest, TheSleepCountDownRunsOnWhileTheMonitorIsOff)
{
    api.policiesError = 0;
    api.policy = Policy(30, 60, 30, 60);
    PowerTestApp app(api, false);
    Access::SetUpPower(app);
    Access::IdlePass(app);
    api.clock += 31;
    api.milliseconds += 31000;
    Access::IdlePass(app);
    ASSERT_TRUE(Access::MonitorOff(app));
    // The stopwatch stands still while the monitor is off, so the sleep cannot be measured with
    // it. The millisecond clock goes on: 31 + 30 = 61 seconds, past the 60.
    api.milliseconds += 30000;
    Access::IdlePass(app);
    EXPECT_TRUE(api.Called("SetSuspendState"));
}

namespace
{
// The notification of the monitor's state as the system sends it.
struct MonitorPowerSetting
{
    // The fields follow the layout of the system's POWERBROADCAST_SETTING, with the state as its
    // data: the setting's GUID, the size of the data, then the data. Their order must not change.
    GUID setting;
    DWORD length = sizeof(DWORD);
    DWORD state;
};

LRESULT SendMonitorPowerSetting(PowerTestApp& app, DWORD state, const GUID& setting)
{
    // A local is enough, because Send returns after the message has been handled.
    MonitorPowerSetting message = {setting, sizeof(DWORD), state};
    return app.Send(WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&message));
}

// What the wallpaper shows of the monitor's state.
struct FollowedState
{
    // Four separate signs of the same state, which should change together: the monitor flag, the
    // application's activity, the running clock and whether it may draw.
    bool monitorOn;
    bool active;
    bool clockRuns;
    bool drawable;
};

FollowedState StateOf(PowerTestApp& app)
{
    // ClockStep waits a few milliseconds and updates the global clock, so taking the state also
    // advances the clock.
    return {Access::MonitorOn(app), app.IsActive(), ClockStep(app.GetTimer()) > 0, app.CanRender()};
}

void ExpectState(PowerTestApp& app, bool on)
{
    const FollowedState state = StateOf(app);
    EXPECT_EQ(on, state.monitorOn);
    EXPECT_EQ(on, state.active);
    EXPECT_EQ(on, state.clockRuns);
    EXPECT_EQ(on, state.drawable);
}

// Any GUID other than the monitor's serves here; it shows that a message about another setting is
// ignored.
const GUID kOtherSetting = {
    0x6FE69556, 0x704A, 0x47A0, {0x8F, 0x24, 0xC2, 0x8D, 0x93, 0x6F, 0xDA, 0x47}};
} // namespace

TEST_F(PowerManagementTest, AWallpaperFollowsTheMonitorPowerNotifications)
{
    // A made-up handle that is not null. It goes back to the fake alone, which does not look at
    // it.
    api.notification = reinterpret_cast<HPOWERNOTIFY>(0x1234);
    {
        // The inner block ends the application's life before the check that the notification was
        // unregistered.
        PowerTestApp app(api, true);
        LogCapture log;
        Access::SetUpPower(app);
        EXPECT_TRUE(Contains(log.Take(), "Register power setting notifications SUCCESSFUL\n"));
        EXPECT_FALSE(api.Called("GetCurrentPowerPolicies"));
        EXPECT_FALSE(api.Called("OpenMonitorDevice"));

        // State 0 would mean off if the setting were not compared first.
        SendMonitorPowerSetting(app, 0, kOtherSetting);
        ExpectState(app, true);
        SendMonitorPowerSetting(app, 0, kMonitorPowerOn);
        ExpectState(app, false);
        EXPECT_TRUE(Contains(log.Take(), "PBT_POWERSETTINGCHANGE received: Monitor Off\n"));
        const double stopped = Access::PowerStopwatchTime(app);
        api.clock += 100;
        EXPECT_DOUBLE_EQ(stopped, Access::PowerStopwatchTime(app));
        // A repeated state changes nothing.
        SendMonitorPowerSetting(app, 0, kMonitorPowerOn);
        // The hook was told once, although the state was sent twice.
        EXPECT_EQ(std::vector<bool>{false}, app.monitorPower);

        SendMonitorPowerSetting(app, 1, kMonitorPowerOn);
        ExpectState(app, true);
        EXPECT_TRUE(Contains(log.Take(), "PBT_POWERSETTINGCHANGE received: Monitor On\n"));
        EXPECT_EQ((std::vector<bool>{false, true}), app.monitorPower);
        // The monitor-device poll is for a wallpaper without notifications.
        app.CheckMonitorPower();
        EXPECT_FALSE(api.Called("GetDevicePowerState"));
    }
    EXPECT_TRUE(api.Called("UnregisterPowerNotification"));
}

TEST_F(PowerManagementTest, AStoppedWallpaperStaysStoppedWhenTheMonitorComesBack)
{
    api.notification = reinterpret_cast<HPOWERNOTIFY>(0x1234);
    PowerTestApp app(api, true);
    Access::SetUpPower(app);
    // Stopped before the monitor goes off, so its return must bring back that earlier state and
    // not simply activate the application.
    Access::SetActive(app, false);
    SendMonitorPowerSetting(app, 0, kMonitorPowerOn);
    SendMonitorPowerSetting(app, 1, kMonitorPowerOn);
    EXPECT_TRUE(Access::MonitorOn(app));
    EXPECT_FALSE(app.IsActive());
}

TEST_F(PowerManagementTest, AComposedWallpaperAnswersNoPowerMessage)
{
    api.notification = reinterpret_cast<HPOWERNOTIFY>(0x1234);
    PowerTestApp app(api, true);
    // Set before SetUpPower. The off message that would stop an ordinary wallpaper then leaves the
    // drawing and the monitor flag as they were.
    Access::SetCompositionMode(app, true);
    Access::SetUpPower(app);
    SendMonitorPowerSetting(app, 0, kMonitorPowerOn);
    EXPECT_TRUE(Access::MonitorOn(app));
    EXPECT_TRUE(app.IsActive());
}

TEST_F(PowerManagementTest, SuspendAndResumeAreAnswered)
{
    PowerTestApp app(api, false);
    // TRUE agrees to the suspend. The hook waits for the resume message, and neither answer needs
    // SetUpPower to have run.
    EXPECT_EQ(TRUE, app.Send(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND));
    EXPECT_EQ(0, app.resumes);
    EXPECT_EQ(TRUE, app.Send(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND));
    EXPECT_EQ(1, app.resumes);
}

TEST_F(PowerManagementTest, WithoutNotificationsAWallpaperPollsTheMonitorDevice)
{
    const HANDLE kDevice = reinterpret_cast<HANDLE>(0x5678);
    // The notification stays null, so the registration fails and the set-up opens this device
    // instead.
    api.monitorDevice = kDevice;
    {
        PowerTestApp app(api, true);
        LogCapture log;
        Access::SetUpPower(app);
        const std::string setUp = log.Take();
        EXPECT_TRUE(Contains(setUp, "Register power setting notifications FAILED\n"
                                    "Get monitor device handle SUCCESSFUL\n"))
            << setUp;

        api.monitorOnDevice = false;
        // The device is scripted as off but the query fails, so the state must stay on. A failed
        // poll says nothing about the monitor.
        api.devicePowerError = ERROR_INVALID_HANDLE;
        app.CheckMonitorPower();
        ExpectState(app, true);
        api.devicePowerError = 0;
        app.CheckMonitorPower();
        ExpectState(app, false);
        EXPECT_TRUE(Contains(log.Take(), "GetDevicePowerState: Monitor Off\n"));
        api.monitorOnDevice = true;
        app.CheckMonitorPower();
        ExpectState(app, true);
        EXPECT_TRUE(Contains(log.Take(), "GetDevicePowerState: Monitor On\n"));
        // This path tells the application nothing.
        EXPECT_TRUE(app.monitorPower.empty());
    }
    // Checked after the inner block, since the handle is closed when the application is destroyed.
    EXPECT_TRUE(api.Called("CloseMonitorDevice"));
}

TEST_F(PowerManagementTest, AWallpaperWithoutNotificationsOrMonitorDeviceDrawsOn)
{
    PowerTestApp app(api, true);
    LogCapture log;
    Access::SetUpPower(app);
    EXPECT_TRUE(Contains(log.Take(), "Get monitor device handle FAILED\n"));
    // If the poll asked without a device, this answer would stop the drawing; the missing call and
    // the unchanged state show that it does not ask.
    api.monitorOnDevice = false;
    app.CheckMonitorPower();
    EXPECT_FALSE(api.Called("GetDevicePowerState"));
    ExpectState(app, true);
}
