// The antialiasing of the settings on the machine's own device: the present parameters ask only
// for a sample count the device has, and a device that refuses its samples is made without them
// at the same size before the smallest mode is tried.
#include "D3DApplication/d3dapp.h"
#include "D3DApplicationTestAccess.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
// Creates real Direct3D 9 devices in a small window to see which sample count is requested and
// what happens when creation refuses it. The fixture puts its own window and Direct3D object into
// the application, which makes the protected steps callable. A test calls AskForLevel, then
// FillPresentParameters, then CreateDevice, since each step uses what the one before it stored.
// Results are read from the application's present parameters and from the log text added since
// SetUp.
class MultisamplingApp : public CD3DApplication
{
public:
    MultisamplingApp() : CD3DApplication("") {}

    // The settings' "AntialisingLevel", as the screensaver application copies it.
    void AskForLevel(int level)
    {
        m_nAntialiasingMode = 2;
        m_nAntialiasingQuality = level;
        m_bWindowed = TRUE;
    }

    using CD3DApplication::CreateDeviceWithFallbacks;
    using CD3DApplication::FillPresentParameters;
};

class DeviceMultisampling : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "CopperGlenMultisampling";
        // The result is not checked: when a second test runs in the same process the class is
        // already registered, and CreateWindowA works with that registration.
        RegisterClassA(&windowClass);
        window = CreateWindowA("CopperGlenMultisampling", "Multisampling", WS_OVERLAPPEDWINDOW, 0,
                               0, 320, 240, nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(nullptr, window);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(nullptr, d3d);
        D3DApplicationTestAccess::SetDirect3D(app, d3d);
        D3DApplicationTestAccess::SetDeviceWindow(app, window);
        // These two formats are the ones the first test passes to DeviceTakes, so its check and
        // the application's choice concern the same surfaces.
        adapter.d3ddmDesktop.Format = D3DFMT_X8R8G8B8;
        mode.DepthStencilFormat = D3DFMT_D24S8;
        logMark = g_Log.GetText().size();
    }

    // Also runs after a skip or a failed SetUp, hence the null checks. The device goes before the
    // Direct3D object and the window it was made with, and the application's pointers are cleared
    // so that it keeps none to released objects.
    void TearDown() override
    {
        if (IDirect3DDevice9* device = app.GetDevice())
            device->Release();
        D3DApplicationTestAccess::UseDevice(app, nullptr);
        D3DApplicationTestAccess::SetDirect3D(app, nullptr);
        if (d3d)
            d3d->Release();
        if (window)
            DestroyWindow(window);
    }

    // Answers for one format in windowed mode. A sample count is usable only if the back buffer
    // and the depth-stencil format both take it, so callers ask twice.
    bool DeviceTakes(D3DFORMAT format, D3DMULTISAMPLE_TYPE samples) const
    {
        return SUCCEEDED(d3d->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, format,
                                                         TRUE, samples, nullptr));
    }

    HRESULT CreateDevice()
    {
        return app.CreateDeviceWithFallbacks(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL,
                                             D3DCREATE_HARDWARE_VERTEXPROCESSING);
    }

    // A reference to the application's current parameters, which device creation may change; copy
    // them to keep the earlier values.
    const D3DPRESENT_PARAMETERS& Parameters() const
    {
        return D3DApplicationTestAccess::PresentParameters(app);
    }
    std::string NewLog() const { return g_Log.GetText().substr(logMark); }

    MultisamplingApp app;
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    D3DAdapterInfo adapter = {};
    D3DModeInfo mode = {};
    size_t logMark = 0;
};
} // namespace

TEST_F(DeviceMultisampling, ALevelTheDeviceLacksAsksForOneItHasAndTheDeviceStarts)
{
    // With 8 samples on both formats level 3 would be granted as asked, and there would be no
    // warning to find.
    if (DeviceTakes(D3DFMT_X8R8G8B8, D3DMULTISAMPLE_8_SAMPLES) &&
        DeviceTakes(D3DFMT_D24S8, D3DMULTISAMPLE_8_SAMPLES))
        GTEST_SKIP() << "the device takes 8 samples: level 3 needs no step down";
    app.AskForLevel(3);
    app.FillPresentParameters(mode, adapter);

    const D3DMULTISAMPLE_TYPE samples = Parameters().MultiSampleType;
    EXPECT_LT(samples, D3DMULTISAMPLE_8_SAMPLES);
    EXPECT_TRUE(DeviceTakes(D3DFMT_X8R8G8B8, samples) && DeviceTakes(D3DFMT_D24S8, samples));
    EXPECT_NE(std::string::npos,
              NewLog().find("Warning: Antialiasing level 3 is not supported by the device, "
                            "using level "))
        << NewLog();
    ASSERT_EQ(D3D_OK, CreateDevice()) << NewLog();
    // Creation must work at the first attempt. A success reached through a fall-back would leave
    // this line in the log.
    EXPECT_EQ(std::string::npos, NewLog().find("Failed to create device")) << NewLog();
}

TEST_F(DeviceMultisampling, ADeviceThatRefusesItsSamplesIsMadeWithoutThemAtTheSameSize)
{
    app.AskForLevel(0);
    app.FillPresentParameters(mode, adapter);
    D3DPRESENT_PARAMETERS pp = Parameters();
    // The fall-back serves a creation that refuses samples the check let through (the windowed
    // retry of a full-screen run, the other heads): here the count bypasses the check.
    pp.MultiSampleType = D3DMULTISAMPLE_16_SAMPLES;
    // If the device took 16 samples, the first attempt would succeed and the fall-back would never
    // run.
    ASSERT_FALSE(DeviceTakes(pp.BackBufferFormat, pp.MultiSampleType));
    D3DApplicationTestAccess::SetPresentParameters(app, pp);

    ASSERT_EQ(D3D_OK, CreateDevice()) << NewLog();

    EXPECT_EQ(D3DMULTISAMPLE_NONE, Parameters().MultiSampleType);
    // pp is the copy made before creation, so this compares the requested size with the one
    // finally used.
    EXPECT_EQ(pp.BackBufferWidth, Parameters().BackBufferWidth);
    EXPECT_EQ(pp.BackBufferHeight, Parameters().BackBufferHeight);
    const std::string log = NewLog();
    EXPECT_NE(std::string::npos, log.find("Trying to create device without antialiasing\n")) << log;
    // Finding no "640x480" shows that the smallest mode was not tried.
    EXPECT_EQ(std::string::npos, log.find("640x480")) << log;
}
