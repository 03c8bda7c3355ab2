// The display table built from readings made by hand: which modes and adapters are listed, the
// vertex processing and depth-stencil format of each format, the start mode, the mode look-up
// and the monitors; and one table read from this machine under Wine.
#include "D3DApplication/DisplayTable.h"

#include "Support/TestDevice.h"
#include "Utils/Log.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// The refresh rate is fixed at 60, so two modes built here differ only by size and format, and a
// repeated size and format is a true duplicate.
D3DDISPLAYMODE Mode(UINT width, UINT height, D3DFORMAT format)
{
    return {width, height, 60, format};
}

// A hardware device with transform and lighting, vertex and pixel shaders 3.0.
D3DCAPS9 ShaderCaps()
{
    // Starts from zero, so a cap that a test does not set reads 0. The caps adjustment test relies
    // on this: its 2048 can only have come from the confirm callback.
    D3DCAPS9 caps = {};
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    return caps;
}

// An adapter on a 1024 x 768 X8R8G8B8 desktop whose formats all run the hardware device with
// D24S8 and D16.
AdapterReading Adapter(const char* deviceName, std::vector<D3DDISPLAYMODE> modes)
{
    AdapterReading adapter;
    // The name, with its terminator, must fit the fixed DeviceName array of the Direct3D
    // identifier. It is also the key by which BuildMonitors pairs a display with an adapter.
    strcpy(adapter.identifier.DeviceName, deviceName);
    adapter.desktop = Mode(1024, 768, D3DFMT_X8R8G8B8);
    adapter.modes = std::move(modes);
    adapter.caps = ShaderCaps();
    // X8R8G8B8 must stay the first entry, because a test below switches the hardware device off
    // through formats[0] and means the desktop's format. Both formats offer the same two depth
    // formats, and the cases expect D24S8 when both fit.
    adapter.formats = {{D3DFMT_X8R8G8B8, true, {D3DFMT_D24S8, D3DFMT_D16}},
                       {D3DFMT_R5G6B5, true, {D3DFMT_D24S8, D3DFMT_D16}}};
    return adapter;
}

// The smallest reading that is still listed: its one mode equals the desktop mode in size and
// format, so it becomes modes[0], the start mode, and it can run in a window.
AdapterReading DesktopOnlyAdapter(const char* deviceName = "\\\\.\\DISPLAY1")
{
    return Adapter(deviceName, {Mode(1024, 768, D3DFMT_X8R8G8B8)});
}

// The position and size go in as Windows reports them, with x and y as the top left corner on the
// virtual desktop, so they may be negative. The flags alone say whether the display is on the
// desktop, is the primary one or is a mirror.
DisplayDeviceReading Display(const char* deviceName, DWORD flags, LONG x, LONG y, DWORD width,
                             DWORD height, DWORD hertz, const char* monitor = "Monitor")
{
    DisplayDeviceReading display;
    strcpy(display.device.DeviceName, deviceName);
    strcpy(display.device.DeviceString, "Card");
    display.device.StateFlags = flags;
    display.monitorDescription = monitor;
    display.settings.dmPosition = {x, y};
    display.settings.dmPelsWidth = width;
    display.settings.dmPelsHeight = height;
    display.settings.dmDisplayFrequency = hertz;
    return display;
}

const DWORD kAttached = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
// The primary flag is added to the attached flag, as a display without the attached flag is
// skipped by BuildMonitors.
const DWORD kPrimary = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE;

// The test framework makes a new fixture for each test, so the table starts empty every time and
// nothing listed by one test reaches the next.
class DisplayTableTest : public ::testing::Test
{
protected:
    // The listed modes of the adapter's device, as "WxH/format".
    std::vector<std::string> ModeNames(UINT adapter) const
    {
        std::vector<std::string> names;
        // Only the first device is read, which is where BuildAdapters puts the hardware device and
        // its modes.
        const D3DDeviceInfo& device = table.GetAdapter(adapter).devices[0];
        for (DWORD i = 0; i < device.dwNumModes; ++i)
            names.push_back(std::to_string(device.modes[i].Width) + "x" +
                            std::to_string(device.modes[i].Height) + "/" +
                            std::to_string(device.modes[i].Format));
        return names;
    }

    DisplayTable table;
};

// The number after the slash is the D3DFORMAT value in decimal: 22 is X8R8G8B8 and 23 is R5G6B5.
const std::string k640R5 = "640x480/23", k800R5 = "800x600/23", k800X8 = "800x600/22",
                  k1024X8 = "1024x768/22";
} // namespace

TEST_F(DisplayTableTest, ModesFrom640x480AreListedOnceBySizeThenFormatAndStartOnTheDesktop)
{
    // Seven modes go in and four come out. 320x240 and 640x400 are below 640x480, and the second
    // 800x600 in R5G6B5 repeats the first. At 800x600 the R5G6B5 mode comes before X8R8G8B8,
    // although its format number is the higher one.
    const AdapterReading adapter = Adapter(
        "\\\\.\\DISPLAY1", {Mode(320, 240, D3DFMT_R5G6B5), Mode(800, 600, D3DFMT_R5G6B5),
                            Mode(640, 480, D3DFMT_R5G6B5), Mode(800, 600, D3DFMT_R5G6B5),
                            Mode(640, 400, D3DFMT_X8R8G8B8), Mode(1024, 768, D3DFMT_X8R8G8B8),
                            Mode(800, 600, D3DFMT_X8R8G8B8)});
    // A null confirm callback means that the application has no say, and the readings and
    // requirements alone decide.
    ASSERT_TRUE(table.BuildAdapters({adapter}, DeviceRequirements(), nullptr));

    ASSERT_EQ(1u, table.GetAdapterCount());
    EXPECT_EQ((std::vector<std::string>{k640R5, k800R5, k800X8, k1024X8}), ModeNames(0));
    const D3DAdapterInfo& info = table.GetAdapter(0);
    EXPECT_STREQ("\\\\.\\DISPLAY1", info.d3dAdapterIdentifier.DeviceName);
    EXPECT_EQ(1024u, info.d3ddmDesktop.Width);
    EXPECT_EQ(1u, info.dwNumDevices);
    const D3DDeviceInfo& device = info.devices[0];
    EXPECT_EQ(D3DDEVTYPE_HAL, device.DeviceType);
    EXPECT_STREQ("HAL", device.strDesc);
    EXPECT_EQ(D3DVS_VERSION(3, 0), device.d3dCaps.VertexShaderVersion);
    EXPECT_TRUE(device.bCanDoWindowed);
    EXPECT_TRUE(device.bWindowed);
    // Index 3 is 1024x768 in X8R8G8B8, the entry that equals the desktop in both size and format.
    EXPECT_EQ(3u, device.dwCurrentMode);
    EXPECT_EQ(1024u, table.GetCurrentMode(0).Width);
    EXPECT_EQ(D3DFMT_X8R8G8B8, table.GetCurrentMode(0).Format);
}

TEST_F(DisplayTableTest, EachFormatGetsItsVertexProcessingAndDepthStencilFormat)
{
    const HRESULT ok = S_OK, no = E_FAIL;
    const DWORD hw = D3DCREATE_HARDWARE_VERTEXPROCESSING, sw = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    const std::vector<D3DFORMAT> d24s8AndD16 = {D3DFMT_D24S8, D3DFMT_D16}, d16 = {D3DFMT_D16};
    // Each row changes what decides the vertex processing. Hardware processing needs transform and
    // lighting, plus vertex shaders if the requirements ask for them, plus the application's
    // consent; otherwise software processing is tried. With shader version 0, for example, the
    // answer is software when shaders are asked for and hardware when they are not.
    const struct
    {
        const char* name;
        DWORD devCaps;
        DWORD vertexShaders;
        bool shadersForHardwareTL;
        bool depthBuffer;
        // Counts only when a depth buffer is wanted. With 8 bits asked for, D16 has no stencil and
        // the format is dropped, yet the last row asks for 8 with no depth formats at all and is
        // still listed.
        DWORD stencilBits;
        bool hardware;
        std::vector<D3DFORMAT> depth;
        HRESULT confirmHardware, confirmSoftware;
        // When this is false the two fields after it are placeholders, as the loop goes on to the
        // next row before reading them.
        bool listed;
        DWORD behavior;
        D3DFORMAT depthStencil;
    } cases[] = {
        {"hardware T&L with shaders", D3DDEVCAPS_HWTRANSFORMANDLIGHT, D3DVS_VERSION(2, 0), true,
         true, 0, true, d24s8AndD16, ok, ok, true, hw, D3DFMT_D24S8},
        {"hardware T&L without the shaders it is to have", D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0, true,
         true, 0, true, d24s8AndD16, ok, ok, true, sw, D3DFMT_D24S8},
        {"hardware T&L without shaders, none asked for", D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0, false,
         true, 0, true, d24s8AndD16, ok, ok, true, hw, D3DFMT_D24S8},
        {"no hardware T&L", 0, D3DVS_VERSION(3, 0), true, true, 0, true, d24s8AndD16, ok, ok, true,
         sw, D3DFMT_D24S8},
        {"the application refuses hardware processing", D3DDEVCAPS_HWTRANSFORMANDLIGHT,
         D3DVS_VERSION(3, 0), true, true, 0, true, d24s8AndD16, no, ok, true, sw, D3DFMT_D24S8},
        {"the application refuses both", D3DDEVCAPS_HWTRANSFORMANDLIGHT, D3DVS_VERSION(3, 0), true,
         true, 0, true, d24s8AndD16, no, no, false, 0, D3DFMT_UNKNOWN},
        {"no hardware device in the format", D3DDEVCAPS_HWTRANSFORMANDLIGHT, D3DVS_VERSION(3, 0),
         true, true, 0, false, d24s8AndD16, ok, ok, false, 0, D3DFMT_UNKNOWN},
        {"no depth format fits the stencil bits", D3DDEVCAPS_HWTRANSFORMANDLIGHT,
         D3DVS_VERSION(3, 0), true, true, 8, true, d16, ok, ok, false, 0, D3DFMT_UNKNOWN},
        {"no depth buffer wanted",
         D3DDEVCAPS_HWTRANSFORMANDLIGHT,
         D3DVS_VERSION(3, 0),
         true,
         false,
         8,
         true,
         {},
         ok,
         ok,
         true,
         hw,
         D3DFMT_UNKNOWN},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AdapterReading adapter = DesktopOnlyAdapter();
        adapter.caps.DevCaps = c.devCaps;
        adapter.caps.VertexShaderVersion = c.vertexShaders;
        // A single format is offered, so a row that makes it unusable leaves the adapter with no
        // mode and BuildAdapters returns false.
        adapter.formats = {{D3DFMT_X8R8G8B8, c.hardware, c.depth}};
        DeviceRequirements requirements;
        requirements.vertexShadersForHardwareTL = c.shadersForHardwareTL;
        requirements.depthBuffer = c.depthBuffer;
        requirements.minStencilBits = c.stencilBits;
        // The behavior is compared as a whole value, so hardware processing combined with another
        // creation flag would get the software answer. The two expectations show that the callback
        // sees the adapter's own caps and the format being tried.
        auto confirm = [&](D3DCAPS9* caps, DWORD behavior, D3DFORMAT format)
        {
            EXPECT_EQ(c.devCaps, caps->DevCaps);
            EXPECT_EQ(D3DFMT_X8R8G8B8, format);
            return behavior == hw ? c.confirmHardware : c.confirmSoftware;
        };

        // One table serves all the rows, so each build also has to replace the result of the row
        // before it.
        ASSERT_EQ(c.listed, table.BuildAdapters({adapter}, requirements, confirm));
        if (!c.listed)
            continue;
        const D3DModeInfo& mode = table.GetAdapter(0).devices[0].modes[0];
        EXPECT_EQ(c.behavior, mode.dwBehavior);
        EXPECT_EQ(c.depthStencil, mode.DepthStencilFormat);
    }
}

TEST_F(DisplayTableTest, TheApplicationMayAdjustTheCapsItIsShown)
{
    auto confirm = [](D3DCAPS9* caps, DWORD, D3DFORMAT)
    {
        // The callback gets a pointer to the caps that end up in the listed device, so what it
        // writes there is kept and read back below.
        caps->MaxTextureWidth = 2048;
        return S_OK;
    };
    ASSERT_TRUE(table.BuildAdapters({DesktopOnlyAdapter()}, DeviceRequirements(), confirm));
    EXPECT_EQ(2048u, table.GetAdapter(0).devices[0].d3dCaps.MaxTextureWidth);
}

TEST_F(DisplayTableTest, AdaptersWithoutAUsableModeOrWithOldPixelShadersAreLeftOut)
{
    AdapterReading oldShaders = DesktopOnlyAdapter("\\\\.\\DISPLAY1");
    oldShaders.caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
    // The width is enough and only the height is short, which shows that both dimensions have to
    // reach the minimum.
    AdapterReading tooSmall = Adapter("\\\\.\\DISPLAY2", {Mode(640, 400, D3DFMT_X8R8G8B8)});
    AdapterReading noFormat = DesktopOnlyAdapter("\\\\.\\DISPLAY3");
    // The mode itself is fine, but with no format reading there is nothing that could run it.
    noFormat.formats = {};
    // Its desktop's format runs no hardware device: listed, but not for a window.
    AdapterReading r5g6b5Only = Adapter("\\\\.\\DISPLAY4", {Mode(800, 600, D3DFMT_R5G6B5)});
    r5g6b5Only.formats[0].hardware = false;
    const AdapterReading usable = DesktopOnlyAdapter("\\\\.\\DISPLAY5");

    DeviceRequirements requirements;
    // This minimum turns away pixel shaders 1.4 and lets through the 3.0 that ShaderCaps gives the
    // other adapters.
    requirements.minPixelShaderVersion = 20;
    ASSERT_TRUE(table.BuildAdapters({oldShaders, tooSmall, noFormat, r5g6b5Only, usable},
                                    requirements, nullptr));

    // The adapters left out leave no gaps: the fourth and fifth readings become adapters 0 and 1.
    // An index in the table is therefore not the position of the reading.
    ASSERT_EQ(2u, table.GetAdapterCount());
    EXPECT_STREQ("\\\\.\\DISPLAY4", table.GetAdapter(0).d3dAdapterIdentifier.DeviceName);
    EXPECT_FALSE(table.GetAdapter(0).devices[0].bCanDoWindowed);
    // The first adapter's desktop mode is not listed: it starts in its first mode.
    EXPECT_EQ(0u, table.GetAdapter(0).devices[0].dwCurrentMode);
    EXPECT_STREQ("\\\\.\\DISPLAY5", table.GetAdapter(1).d3dAdapterIdentifier.DeviceName);
    EXPECT_TRUE(table.GetAdapter(1).devices[0].bCanDoWindowed);

    // The table still holds two adapters from the build above, so the count of 0 shows that a
    // failed build clears it.
    EXPECT_FALSE(table.BuildAdapters({oldShaders, tooSmall, noFormat}, requirements, nullptr));
    EXPECT_EQ(0u, table.GetAdapterCount());
}

TEST_F(DisplayTableTest, AtMostTenAdaptersAndOneHundredFiftyModes)
{
    std::vector<D3DDISPLAYMODE> modes;
    // The 200 widths run from 640 to 839 and all differ, so only the limit can shorten the list.
    // The first 150 are kept, which makes the last one 640 + 149 = 789.
    for (UINT width = 640; width < 640 + 200; ++width)
        modes.push_back(Mode(width, 480, D3DFMT_X8R8G8B8));
    // The twelve adapters share one device name and still count separately, so the limit is
    // reached at ten and index 9 is the last.
    const std::vector<AdapterReading> adapters(12, Adapter("\\\\.\\DISPLAY1", modes));
    ASSERT_TRUE(table.BuildAdapters(adapters, DeviceRequirements(), nullptr));
    EXPECT_EQ(DisplayTable::kMaxAdapters, table.GetAdapterCount());
    const D3DDeviceInfo& device = table.GetAdapter(9).devices[0];
    ASSERT_EQ(150u, device.dwNumModes);
    EXPECT_EQ(789u, device.modes[149].Width);
}

TEST_F(DisplayTableTest, FindModeIndexLooksInEveryDeviceOfTheAdapter)
{
    // The modes are written straight into the table without a build, because a second device is
    // needed here. The fields are width, height, format, behavior and depth-stencil format.
    D3DAdapterInfo& adapter = table.GetAdapter(1);
    adapter.dwNumDevices = 2;
    adapter.devices[0].dwNumModes = 2;
    adapter.devices[0].modes[0] = {640, 480, D3DFMT_R5G6B5, 0, D3DFMT_D16};
    adapter.devices[0].modes[1] = {800, 600, D3DFMT_R5G6B5, 0, D3DFMT_D16};
    adapter.devices[1].dwNumModes = 3;
    adapter.devices[1].modes[0] = {640, 480, D3DFMT_X8R8G8B8, 0, D3DFMT_D24S8};
    adapter.devices[1].modes[1] = {1024, 768, D3DFMT_R5G6B5, 0, D3DFMT_D24S8};
    adapter.devices[1].modes[2] = {1024, 768, D3DFMT_X8R8G8B8, 0, D3DFMT_D24S8};
    adapter.devices[1].modes[3] = {1280, 1024, D3DFMT_X8R8G8B8, 0, D3DFMT_D24S8}; // not counted

    // The expected value is the index within the device that holds the mode, not a count across
    // devices: 1024x768 in X8R8G8B8 is entry 2 of the second device. A mode that is not found, an
    // empty adapter and an adapter number out of range all give 0. The depth-stencil format takes
    // no part in the comparison, as the modes sought leave it unknown.
    struct Case
    {
        UINT adapter;
        D3DModeInfo mode;
        UINT expected;
    } cases[] = {
        {1, {800, 600, D3DFMT_R5G6B5, 0, D3DFMT_UNKNOWN}, 1},
        {1, {1024, 768, D3DFMT_X8R8G8B8, 0, D3DFMT_UNKNOWN}, 2},
        {1, {640, 480, D3DFMT_X8R8G8B8, 0, D3DFMT_UNKNOWN}, 0},
        {1, {1280, 1024, D3DFMT_X8R8G8B8, 0, D3DFMT_UNKNOWN}, 0},
        {0, {800, 600, D3DFMT_R5G6B5, 0, D3DFMT_UNKNOWN}, 0},
        {DisplayTable::kMaxAdapters, {800, 600, D3DFMT_R5G6B5, 0, D3DFMT_UNKNOWN}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, table.FindModeIndex(c.adapter, c.mode))
            << c.mode.Width << "x" << c.mode.Height;

    // Set to the second device first, so that the check below can see SelectMode put it back to 0.
    adapter.dwCurrentDevice = 1;
    table.SelectMode(1, {1024, 768, D3DFMT_X8R8G8B8, 0, D3DFMT_UNKNOWN});
    EXPECT_EQ(0u, adapter.dwCurrentDevice);
    EXPECT_EQ(2u, adapter.devices[0].dwCurrentMode);
}

TEST_F(DisplayTableTest, MonitorsOnTheDesktopWithTheAdaptersThatDriveThem)
{
    ASSERT_TRUE(table.BuildAdapters(
        {DesktopOnlyAdapter("\\\\.\\DISPLAY1"), DesktopOnlyAdapter("\\\\.\\DISPLAY2")},
        DeviceRequirements(), nullptr));
    // The log is shared by the whole process and keeps growing, so the search starts at its
    // present end and cannot find a line from an earlier test.
    const size_t logMark = g_Log.GetText().size();
    // The mirroring driver and the display that is not attached are skipped. The other three keep
    // the order of the readings, so monitor 0 is the one driven by adapter 1.
    table.BuildMonitors({
        Display("\\\\.\\DISPLAY2", kAttached, 1920, -24, 1280, 1024, 75, "Right"),
        Display("\\\\.\\MIRROR", kAttached | DISPLAY_DEVICE_MIRRORING_DRIVER, 0, 0, 640, 480, 60),
        Display("\\\\.\\DISPLAY1", kPrimary, 100, 100, 1920, 1080, 60, "Main"),
        Display("\\\\.\\DISPLAY3", 0, 0, 0, 800, 600, 60),
        Display("\\\\.\\DISPLAY4", kAttached, -800, 0, 800, 600, 0, "No adapter"),
    });

    ASSERT_EQ(3u, table.GetMonitorCount());
    // The right and bottom edges are position plus size: 1920 + 1280 = 3200 and -24 + 1024 = 1000.
    // The primary display was given at 100, 100 but is expected at 0, 0. A display whose name
    // matches no adapter keeps its place with kNoAdapter, and a refresh rate of 0 is passed on
    // unchanged.
    const struct
    {
        const char* description;
        UINT adapter;
        RECT screen;
        UINT hertz;
    } expected[] = {
        {"Right", 1, {1920, -24, 3200, 1000}, 75},
        {"Main", 0, {0, 0, 1920, 1080}, 60}, // the primary monitor is at the origin
        {"No adapter", DisplayTable::kNoAdapter, {-800, 0, 0, 600}, 0},
    };
    for (UINT i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const MonitorInfo& monitor = table.GetMonitor(i);
        EXPECT_STREQ(expected[i].description, monitor.strMonitorDescription);
        EXPECT_STREQ("Card", monitor.strAdapterDescription);
        EXPECT_EQ(expected[i].adapter, monitor.iAdapter);
        EXPECT_EQ(expected[i].screen.left, monitor.rcScreen.left);
        EXPECT_EQ(expected[i].screen.top, monitor.rcScreen.top);
        EXPECT_EQ(expected[i].screen.right, monitor.rcScreen.right);
        EXPECT_EQ(expected[i].screen.bottom, monitor.rcScreen.bottom);
        EXPECT_EQ(expected[i].hertz, monitor.nRefreshRate);
        // Building the monitors assigns no windows; the handle stays null until someone sets it,
        // as is done below.
        EXPECT_EQ(nullptr, monitor.hWnd);
    }
    // The log lines are kept as they were: the renderer's tests read them.
    EXPECT_NE(
        std::string::npos,
        g_Log.GetText().find("Monitor 0 found. l: 1920 r: 3200 t: -24 b: 1000 75 Hz\n", logMark));

    // The argument is an adapter index and not a monitor index: adapter 0 drives "Main", which is
    // monitor 1. An adapter without a monitor gives an empty string, not a null pointer.
    EXPECT_STREQ("Main", table.GetMonitorDescription(0));
    EXPECT_STREQ("Right", table.GetMonitorDescription(1));
    EXPECT_STREQ("", table.GetMonitorDescription(5));
    EXPECT_EQ(nullptr, table.GetWindowOfAdapter(1));
    // An invented handle will do, because it is only stored and compared and never passed to
    // Windows.
    const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
    table.GetMonitor(0).hWnd = window;
    EXPECT_EQ(window, table.GetWindowOfAdapter(1));
    // The window was given to the monitor of adapter 1 alone, so the other adapter still has none.
    EXPECT_EQ(nullptr, table.GetWindowOfAdapter(0));
}

TEST_F(DisplayTableTest, AtMostNineMonitors)
{
    std::vector<DisplayDeviceReading> displays;
    // Each display is 800 further right than the one before, so the left edge tells which one was
    // kept. Monitor 8 at 6400 is the ninth reading, which means the first nine stay.
    for (LONG i = 0; i < 12; ++i)
        displays.push_back(Display("\\\\.\\DISPLAY1", kAttached, i * 800, 0, 800, 600, 60));
    table.BuildMonitors(displays);
    ASSERT_EQ(DisplayTable::kMaxMonitors, table.GetMonitorCount());
    EXPECT_EQ(8 * 800, table.GetMonitor(8).rcScreen.left);
}

// These are the real readings, so the checks compare the table with the desktop reported by the
// machine and not with fixed sizes.
TEST_F(DisplayTableTest, ThisMachineGivesAnAdapterInItsDesktopModeAndItsMonitor)
{
    IDirect3D9* d3d = TestDevice::Get().Direct3D();
    ASSERT_NE(nullptr, d3d) << TestDevice::Get().Error();
    ASSERT_TRUE(table.BuildAdapters(ListAdapters(d3d), DeviceRequirements(), nullptr));
    table.BuildMonitors(ListDisplayDevices());

    const D3DAdapterInfo& adapter = table.GetAdapter(0);
    EXPECT_EQ(adapter.d3ddmDesktop.Width, table.GetCurrentMode(0).Width);
    EXPECT_EQ(adapter.d3ddmDesktop.Height, table.GetCurrentMode(0).Height);
    EXPECT_EQ(adapter.d3ddmDesktop.Format, table.GetCurrentMode(0).Format);
    EXPECT_NE(D3DFMT_UNKNOWN, table.GetCurrentMode(0).DepthStencilFormat);
    EXPECT_TRUE(adapter.devices[0].bCanDoWindowed);
    ASSERT_GE(table.GetMonitorCount(), 1u);
    // Expects the first display that Windows lists to be driven by the first Direct3D adapter,
    // matched by device name.
    EXPECT_EQ(0u, table.GetMonitor(0).iAdapter);
    EXPECT_NE(nullptr, table.GetMonitor(0).hMonitor);
}
