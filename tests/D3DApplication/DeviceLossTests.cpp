// A drawn frame on a lost device -- nothing drawn, the clock paused, the reset and the pause
// before a retry, the clock step after it -- and the screensaver application's reset through
// the device-object registry.
#include "D3DApplication/ScreensaverApp.h"
#include "D3DApplicationTestAccess.h"
#include "Graphics/DeviceStateCache.h"
#include "Support/RecordingTextureHolder.h"
#include "Support/TestDevice.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"
#include "Utils/Timer.h"

#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
double Seconds()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The global clock's next step after the given wait: 0 while it is paused.
float StepAfter(CTimer* clock, DWORD milliseconds)
{
    Sleep(milliseconds);
    clock->Update();
    return clock->GetElapsedTime();
}

// A Direct3D application whose device answers the cooperative-level test from a script (S_OK
// once it runs dry) and whose hooks write into a journal. Its reset answers resetAnswer and,
// when that succeeds, resumes the clock, as the screensaver application's does.
class LossTestApp : public CD3DApplication
{
public:
    LossTestApp() : CD3DApplication("")
    {
        // As the device's creation leaves the clock: at 0 and paused until the first frame.
        GetTimer()->SetTime(0);
        GetTimer()->Pause();
    }

    HRESULT FrameMove() override { return Note("FrameMove"); }
    HRESULT Render() override { return Note("Render"); }
    void PostFrame() override { Note("PostFrame"); }
    HRESULT ResetDevice() override
    {
        Note("ResetDevice");
        if (SUCCEEDED(resetAnswer))
            GetTimer()->Resume();
        return resetAnswer;
    }

    std::deque<HRESULT> answers;
    HRESULT resetAnswer = S_OK;
    std::vector<std::string> journal;

protected:
    HRESULT TestCooperativeLevel() override
    {
        if (answers.empty())
            return D3D_OK;
        const HRESULT hr = answers.front();
        answers.pop_front();
        return hr;
    }

private:
    HRESULT Note(const char* call)
    {
        journal.push_back(call);
        return S_OK;
    }
};

const std::vector<std::string> kDrawnFrame = {"FrameMove", "Render", "PostFrame"};
} // namespace

TEST(DeviceLoss, AnUnusableDeviceGetsNoDrawing)
{
    const char kFailureLine[] = "TestCooperativeLevel FAILED: D3DERR_DRIVERINTERNALERROR\n";
    const struct
    {
        HRESULT answer;
        HRESULT resetAnswer;
        HRESULT result;
        std::vector<std::string> calls;
        bool clockRunsAfter;
        double minimumSeconds;
        const char* logged;
    } cases[] = {
        {D3DERR_DEVICELOST, S_OK, S_OK, {}, false, 0.09, nullptr},
        {D3DERR_DEVICENOTRESET, S_OK, S_OK, {"ResetDevice"}, true, 0, nullptr},
        // A failed reset leaves the clock as it was; the loop tries again half a second on.
        {D3DERR_DEVICENOTRESET, D3DERR_INVALIDCALL, S_OK, {"ResetDevice"}, true, 0.49, nullptr},
        {D3DERR_DRIVERINTERNALERROR, S_OK, D3DERR_DRIVERINTERNALERROR, {}, true, 0, kFailureLine},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(DXErrorName(c.answer)) + ", reset " + DXErrorName(c.resetAnswer));
        LossTestApp app;
        app.resetAnswer = c.resetAnswer;
        ASSERT_EQ(S_OK, app.RenderFrame());
        ASSERT_EQ(kDrawnFrame, app.journal);
        app.journal.clear();
        const size_t logMark = g_Log.GetText().size();

        app.answers = {c.answer};
        const double start = Seconds();
        EXPECT_EQ(c.result, app.RenderFrame());
        EXPECT_GE(Seconds() - start, c.minimumSeconds);
        EXPECT_EQ(c.calls, app.journal);
        EXPECT_EQ(c.clockRunsAfter, StepAfter(app.GetTimer(), 5) > 0);
        const std::string log = g_Log.GetText().substr(logMark);
        if (c.logged)
            EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
        else
            EXPECT_EQ(std::string::npos, log.find("FAILED")) << log;
    }
}

TEST(DeviceLoss, TheFirstFrameAfterTheResetStepsOnlyTheTimeSinceTheResume)
{
    LossTestApp app;
    ASSERT_EQ(S_OK, app.RenderFrame());
    const double before = app.GetTimer()->GetTime();

    // About 0.3 s lost, then the reset, then 30 ms until the next frame.
    app.answers = {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(S_OK, app.RenderFrame());
    Sleep(30);
    app.journal.clear();
    ASSERT_EQ(S_OK, app.RenderFrame());

    EXPECT_EQ(kDrawnFrame, app.journal);
    const float step = app.GetTimer()->GetElapsedTime();
    EXPECT_GE(step, 0.025f);
    EXPECT_LT(step, 0.2f) << "the lost time reached the scene";
    EXPECT_NEAR(before + step, app.GetTimer()->GetTime(), 1e-6);
}

namespace
{
// The screensaver application on the program's test device.
class ResetTestApp : public CScreensaverApp
{
public:
    explicit ResetTestApp(IDirect3DDevice9* device) : CScreensaverApp("")
    {
        D3DApplicationTestAccess::UseDevice(*this, device);
        D3DApplicationTestAccess::SetPresentParameters(*this,
                                                       TestDevice::Get().PresentParameters());
        D3DCAPS9 caps = {};
        device->GetDeviceCaps(&caps);
        D3DApplicationTestAccess::SetDeviceCaps(*this, caps);
    }
    ~ResetTestApp() override { D3DApplicationTestAccess::UseDevice(*this, nullptr); }

    void InitScene() override {}
    void ReleaseScene() override {}
    void RenderScene() override {}
};

class ScreensaverReset : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = TestDevice::Get().Device();
        ASSERT_NE(nullptr, device) << TestDevice::Get().Error();
        DeviceStateCache::Instance()->SetDefaultStates(device);
    }

    IDirect3DDevice9* device = nullptr;
};
} // namespace

TEST_F(ScreensaverReset, ReleasesAndRestoresEveryDeviceObjectAndResumesTheClock)
{
    ResetTestApp app(device);
    std::vector<std::string> journal;
    RecordingTextureHolder first(device, "first", journal), second(device, "second", journal);
    ASSERT_TRUE(first.HoldsTexture() && second.HoldsTexture());
    app.GetTimer()->Pause();
    Sleep(150);

    EXPECT_EQ(S_OK, app.ResetDevice());

    EXPECT_EQ(D3D_OK, device->TestCooperativeLevel());
    EXPECT_EQ((std::vector<std::string>{"release first", "release second", "restore first",
                                        "restore second"}),
              journal);
    EXPECT_TRUE(first.HoldsTexture() && second.HoldsTexture());
    const float step = StepAfter(app.GetTimer(), 20);
    EXPECT_GE(step, 0.015f) << "the clock stayed paused";
    EXPECT_LT(step, 0.14f) << "the paused time reached the scene";
}

TEST_F(ScreensaverReset, AFailedResetKeepsTheClockPausedForTheRetry)
{
    ResetTestApp app(device);
    // A default-pool resource that no device object owns makes the reset fail.
    IDirect3DTexture9* stray = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                            D3DPOOL_DEFAULT, &stray, nullptr));
    app.GetTimer()->Pause();

    EXPECT_TRUE(FAILED(app.ResetDevice()));
    EXPECT_EQ(0.0f, StepAfter(app.GetTimer(), 20));

    stray->Release();
    EXPECT_EQ(S_OK, app.ResetDevice());
    EXPECT_EQ(D3D_OK, device->TestCooperativeLevel());
    EXPECT_GT(StepAfter(app.GetTimer(), 20), 0.0f);
}
