// The settings dialog's adapter and monitor tables over a fake Direct3D object: the modes kept
// and their order, the formats' checks, unlisted and surplus adapters, the monitor entries, the
// "CurMonitor" correction, the mode lookup and the one usage hit.
#include "AnalyticsRecorder.h"
#include "FakeDirect3D.h"
#include "Support/MachineKeyStandIn.h"
#include "Support/MakerValues.h"
#include "settings/Program/SettingsDlg.h"

#include <gtest/gtest.h>
#include <memory>
#include <tuple>

namespace
{
// The preferred format: when an adapter offers a large enough mode in it, modes in other formats
// are not listed.
const D3DFORMAT X8 = D3DFMT_X8R8G8B8;
const D3DFORMAT R5 = D3DFMT_R5G6B5;

using Size = std::tuple<UINT, UINT, D3DFORMAT>;

// Each size at 60 and 75 Hz.
std::vector<FakeMode> AtTwoRates(std::initializer_list<Size> sizes)
{
    // Each size yields two entries that differ only in their rate, so a table that kept both would
    // show every size twice.
    std::vector<FakeMode> modes;
    for (const Size& size : sizes)
    {
        for (UINT rate : {60u, 75u})
            modes.push_back({std::get<0>(size), std::get<1>(size), rate, std::get<2>(size)});
    }
    return modes;
}

// Sets only the description and the modes; everything else keeps the fake adapter's defaults until
// a test changes it.
FakeAdapter AdapterWith(std::initializer_list<Size> sizes, const char* description = "Fake")
{
    FakeAdapter adapter;
    adapter.description = description;
    adapter.modes = AtTwoRates(sizes);
    return adapter;
}

// A made-up handle, different for each n, that lets a test tell which adapter a monitor entry came
// from. It is only compared, and does not name a real monitor.
HMONITOR FakeMonitor(uintptr_t n)
{
    return reinterpret_cast<HMONITOR>(0x7650000 + n);
}

// Reads the device's modes in table order, up to its count, so one comparison checks which modes
// were kept and how they were sorted.
std::vector<Size> ListedSizes(const DeviceInfo& device)
{
    std::vector<Size> sizes;
    for (UINT i = 0; i < device.modeCount; ++i)
        sizes.emplace_back(device.modes[i].width, device.modes[i].height, device.modes[i].format);
    return sizes;
}

// The dialog is large: it lives on the heap. Analytics goes to a recording on a stand-in
// machine key.
class EnumerateDisplayModesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Machine.IsInstalled()); }

    // Runs the enumeration on the fake as it stands now; a test may change the adapters and call
    // this again on the same dialog.
    HRESULT Enumerate() { return m_Dialog->EnumerateDisplayModes(&m_Direct3D); }
    const DeviceInfo& Device(unsigned adapter) const
    {
        return m_Dialog->m_Adapters[adapter].devices[0];
    }

    StandInMachineKey m_Machine{false};
    AnalyticsRecorder m_Recorder;
    FakeDirect3D m_Direct3D;
    std::unique_ptr<CSettingsDlg> m_Dialog{new CSettingsDlg()};
};
} // namespace

TEST_F(EnumerateDisplayModesTest, EachSizeAndFormatIsKeptOnceLargestFirst)
{
    struct ModeCase
    {
        const char* name;
        std::vector<FakeMode> offered;
        std::vector<Size> listed;
    };
    // 640x480 is still large enough, while 800x400 is too low and 600x800 too narrow. In the case
    // "both kinds" the larger R5 mode goes, because 1024x768 is there in X8. Where the only X8
    // mode is 600x400, the R5 modes are listed instead.
    const ModeCase cases[] = {
        {"refresh rates collapse",
         AtTwoRates({{640, 480, X8}, {1920, 1080, X8}, {1280, 720, X8}}),
         {{1920, 1080, X8}, {1280, 720, X8}, {640, 480, X8}}},
        {"too narrow or too low",
         AtTwoRates({{800, 400, X8}, {600, 800, X8}, {640, 480, X8}}),
         {{640, 480, X8}}},
        {"equal widths, higher first",
         AtTwoRates({{1280, 720, X8}, {1280, 1024, X8}, {1280, 960, X8}}),
         {{1280, 1024, X8}, {1280, 960, X8}, {1280, 720, X8}}},
        {"no X8R8G8B8 mode large enough",
         AtTwoRates({{600, 400, X8}, {640, 480, R5}, {800, 600, R5}}),
         {{800, 600, R5}, {640, 480, R5}}},
        {"both kinds", AtTwoRates({{1280, 1024, R5}, {1024, 768, X8}}), {{1024, 768, X8}}},
    };
    for (const ModeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new adapter for each case, so nothing set for the one before carries over.
        m_Direct3D.adapters.assign(1, FakeAdapter());
        m_Direct3D.adapters[0].modes = c.offered;
        ASSERT_EQ(S_OK, Enumerate());
        ASSERT_EQ(1u, m_Dialog->m_nAdapterCount);
        EXPECT_EQ(c.listed, ListedSizes(Device(0)));
        EXPECT_EQ(1u, m_Dialog->m_Adapters[0].deviceCount);
    }
}

TEST_F(EnumerateDisplayModesTest, AtMostAHundredModesAreCollectedInTheOrderOffered)
{
    FakeAdapter adapter;
    // The widths run from 640 to 759. The first hundred end at 739, and sorting then puts 739
    // first and 640 last. If the sort came before the limit, 759 would be at the top.
    for (UINT i = 0; i < 120; ++i)
        adapter.modes.push_back({640 + i, 480, 60, X8});
    m_Direct3D.adapters = {adapter};
    ASSERT_EQ(S_OK, Enumerate());
    const DeviceInfo& device = Device(0);
    ASSERT_EQ(100u, device.modeCount);
    EXPECT_EQ(739u, device.modes[0].width);
    EXPECT_EQ(640u, device.modes[99].width);
}

TEST_F(EnumerateDisplayModesTest, TheFormatChecksDecideTheDeviceAndWhetherTheAdapterIsListed)
{
    struct FormatCase
    {
        const char* name;
        D3DFORMAT desktop;
        // Formats the fake's check turns down. Refusing the desktop's format only rules out
        // windowed rendering; refusing the modes' own format leaves the adapter without a usable
        // mode.
        std::vector<D3DFORMAT> refused;
        std::vector<D3DFORMAT> depthFormats;
        DWORD devCaps;
        // When false, the enumeration must fail, and the fields after this one are not compared.
        bool listed;
        BOOL windowed;
        DWORD behavior;
        D3DFORMAT depthStencil;
    };
    const DWORD hardware = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    const DWORD software = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    const DWORD tnl = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    // The depth-stencil choice follows the program's own preference and not the order offered: D16
    // is named first in the third case, yet D24X8 is chosen.
    const FormatCase cases[] = {
        {"all accepted", X8, {}, {D3DFMT_D24S8}, tnl, true, TRUE, hardware, D3DFMT_D24S8},
        {"no hardware transform", X8, {}, {D3DFMT_D24S8}, 0, true, TRUE, software, D3DFMT_D24S8},
        {"first depth format of the list",
         X8,
         {},
         {D3DFMT_D16, D3DFMT_D24X8},
         tnl,
         true,
         TRUE,
         hardware,
         D3DFMT_D24X8},
        {"desktop in another usable format",
         R5,
         {},
         {D3DFMT_D24S8},
         tnl,
         true,
         TRUE,
         hardware,
         D3DFMT_D24S8},
        {"desktop format refused",
         R5,
         {R5},
         {D3DFMT_D24S8},
         tnl,
         true,
         FALSE,
         hardware,
         D3DFMT_D24S8},
        {"modes' format refused", X8, {X8}, {D3DFMT_D24S8}, tnl, false, FALSE, 0, D3DFMT_UNKNOWN},
        {"no depth-stencil format", X8, {}, {}, tnl, false, FALSE, 0, D3DFMT_UNKNOWN},
    };
    for (const FormatCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeAdapter adapter = AdapterWith({{1024, 768, X8}, {800, 600, X8}});
        adapter.desktop.Format = c.desktop;
        adapter.refusedFormats = c.refused;
        // A depth format has to pass two checks, so both lists get the same formats and the case
        // alone decides what is accepted.
        adapter.depthFormats = adapter.matchingDepthFormats = c.depthFormats;
        adapter.devCaps = c.devCaps;
        m_Direct3D.adapters = {adapter};
        const HRESULT hr = Enumerate();
        // The case's only adapter was dropped, so the call fails with both tables empty and there
        // is no device to look at.
        if (!c.listed)
        {
            EXPECT_EQ(E_FAIL, hr);
            EXPECT_EQ(0u, m_Dialog->m_nAdapterCount);
            EXPECT_EQ(0u, m_Dialog->m_nMonitorCount);
            continue;
        }
        ASSERT_EQ(S_OK, hr);
        const DeviceInfo& device = Device(0);
        EXPECT_EQ(D3DDEVTYPE_HAL, device.deviceType);
        EXPECT_STREQ("HAL", device.description);
        EXPECT_EQ(c.windowed, device.canRenderWindowed);
        // The windowed flag starts out equal to the ability to render in a window.
        EXPECT_EQ(c.windowed, device.windowed);
        EXPECT_EQ(D3DMULTISAMPLE_NONE, device.multisampleType);
        EXPECT_EQ(c.devCaps, device.caps.DevCaps);
        ASSERT_EQ(2u, device.modeCount);
        // The count checked just above makes both indexes valid. Each listed mode carries its own
        // behaviour and depth-stencil format, so both are checked.
        for (const ModeInfo& mode : {device.modes[0], device.modes[1]})
        {
            EXPECT_EQ(c.behavior, mode.behavior);
            EXPECT_EQ(c.depthStencil, mode.depthStencilFormat);
        }
    }
}

TEST_F(EnumerateDisplayModesTest, AnAdapterWithoutUsableModesLeavesItsEntryToTheNext)
{
    m_Direct3D.adapters = {AdapterWith({{1024, 768, X8}}, "First"),
                           AdapterWith({{1024, 768, X8}}, "Second"),
                           AdapterWith({{1280, 1024, X8}}, "Third")};
    // With its only format refused, "Second" has no usable mode, and "Third" moves up into table
    // entry 1.
    m_Direct3D.adapters[1].refusedFormats = {X8};
    for (uintptr_t i = 0; i < 3; ++i)
        m_Direct3D.adapters[i].monitor = FakeMonitor(i);
    // Set on the first adapter alone, so the last check can tell whose capabilities were stored.
    m_Direct3D.adapters[0].pixelShaderVersion = D3DPS_VERSION(2, 0);

    ASSERT_EQ(S_OK, Enumerate());
    ASSERT_EQ(2u, m_Dialog->m_nAdapterCount);
    ASSERT_EQ(2u, m_Dialog->m_nMonitorCount);
    // From here on a table index is not the Direct3D adapter number: entry 1 describes adapter 2.
    // Identifier, desktop mode, modes and monitor must all come from that same adapter.
    EXPECT_STREQ("Third", m_Dialog->m_Adapters[1].identifier.Description);
    EXPECT_EQ(1280u, m_Dialog->m_Adapters[1].desktopMode.Width);
    EXPECT_EQ(1280u, Device(1).modes[0].width);
    EXPECT_STREQ("Third", m_Dialog->m_Monitors[1].adapterDescription);
    EXPECT_EQ(FakeMonitor(2), m_Dialog->m_Monitors[1].monitor);
    EXPECT_EQ(FakeMonitor(0), m_Dialog->m_Monitors[0].monitor);
    // The primary capabilities are adapter 0's.
    EXPECT_EQ(static_cast<DWORD>(D3DPS_VERSION(2, 0)), m_Dialog->m_PrimaryCaps.PixelShaderVersion);
}

TEST_F(EnumerateDisplayModesTest, TenAdaptersListTheFirstNine)
{
    m_Direct3D.adapters.clear();
    // One adapter more than the tables take. The tenth is left out without making the call fail,
    // and entry 8 is the last one filled.
    for (int i = 0; i < 10; ++i)
    {
        m_Direct3D.adapters.push_back(
            AdapterWith({{1024, 768, X8}}, ("Adapter " + std::to_string(i)).c_str()));
        m_Direct3D.adapters.back().monitor = FakeMonitor(i);
    }
    ASSERT_EQ(S_OK, Enumerate());
    EXPECT_EQ(9u, m_Dialog->m_nAdapterCount);
    EXPECT_EQ(9u, m_Dialog->m_nMonitorCount);
    EXPECT_STREQ("Adapter 8", m_Dialog->m_Monitors[8].adapterDescription);
    EXPECT_EQ(FakeMonitor(8), m_Dialog->m_Monitors[8].monitor);
}

// Wine has one monitor and no WmiMonitorID: the monitor device's text names it.
TEST_F(EnumerateDisplayModesTest, TheRealMonitorGivesItsRectangleAndItsDevicesName)
{
    const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    FakeAdapter adapter = AdapterWith({{1024, 768, X8}});
    // Longer than the monitor entry can hold. The copy must be cut to 127 characters, and the
    // string comparison below also needs it to be terminated.
    adapter.description = std::string(200, 'a');
    adapter.monitor = primary;
    m_Direct3D.adapters = {adapter};
    ASSERT_EQ(S_OK, Enumerate());

    const MonitorEntry& entry = m_Dialog->m_Monitors[0];
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    // Windows itself supplies the expected rectangle, so the test does not depend on the screen
    // size.
    ASSERT_TRUE(GetMonitorInfoA(primary, &info));
    EXPECT_TRUE(EqualRect(&info.rcMonitor, &entry.rect));
    EXPECT_EQ(primary, entry.monitor);
    EXPECT_STREQ("Generic Non-PnP Monitor", entry.displayName);
    EXPECT_EQ(std::string(127, 'a'), entry.adapterDescription);
}

TEST_F(EnumerateDisplayModesTest, AMonitorNumberNotInTheTableBecomesTheFirst)
{
    struct MonitorCase
    {
        int stored;
        int expected;
    };
    // Two adapters make 0 and 1 the valid numbers. 2 is the first one past the end, and -1 covers
    // the negative side.
    const MonitorCase cases[] = {{3, 0}, {-1, 0}, {2, 0}, {1, 1}, {0, 0}};
    for (const MonitorCase& c : cases)
    {
        SCOPED_TRACE(c.stored);
        m_Direct3D.adapters = {AdapterWith({{1024, 768, X8}}), AdapterWith({{1024, 768, X8}})};
        // Stored anew for each case, because the enumeration before may have corrected it.
        m_Dialog->m_Settings.Get("CurMonitor") = Node::Value(c.stored);
        ASSERT_EQ(S_OK, Enumerate());
        // The type is checked as well as the number, since the corrected value has to remain an
        // integer.
        EXPECT_EQ(Node::Int, m_Dialog->m_Settings.Get("CurMonitor").GetType());
        EXPECT_EQ(c.expected, m_Dialog->m_Settings.Get("CurMonitor").GetInt());
    }
}

TEST_F(EnumerateDisplayModesTest, NoObjectOrNoListedAdapterFailsAndSendsNothing)
{
    // 5 is out of range for any table here, so finding it unchanged at the end shows that a failed
    // enumeration leaves the setting alone.
    m_Dialog->m_Settings.Get("CurMonitor") = Node::Value(5);
    EXPECT_EQ(E_FAIL, m_Dialog->EnumerateDisplayModes(nullptr));
    EXPECT_EQ(0u, m_Dialog->m_nAdapterCount);

    // The only mode is below the minimum size, so there is an object to ask but no adapter to
    // list.
    m_Direct3D.adapters = {AdapterWith({{600, 400, X8}})};
    EXPECT_EQ(E_FAIL, Enumerate());
    EXPECT_EQ(0u, m_Dialog->m_nAdapterCount);
    EXPECT_EQ(0u, m_Dialog->m_nMonitorCount);

    EXPECT_EQ(5, m_Dialog->m_Settings.Get("CurMonitor").GetInt());
    EXPECT_TRUE(m_Recorder.Paths().empty());
    // No client was even created, which is more than having sent no hit.
    EXPECT_FALSE(SettingsAnalytics());
}

TEST_F(EnumerateDisplayModesTest, OneUsageHitGoesOutUnlessAnalyticsIsOff)
{
    m_Direct3D.adapters = {AdapterWith({{1024, 768, X8}}), AdapterWith({{1024, 768, X8}})};
    ASSERT_EQ(S_OK, Enumerate());
    // One page view is recorded as two events, so this is a single usage hit.
    const std::vector<std::string> pageView = {"page_view", "ScreenView"};
    ASSERT_EQ(pageView, m_Recorder.Events());
    EXPECT_EQ("Copper_Glen%2FSettings", m_Recorder.Value(0, "dl"));
    // Matches the two adapters set up above.
    EXPECT_EQ("2", m_Recorder.Value(0, "upn.screen_count"));
    EXPECT_TRUE(SettingsAnalytics());

    // Dropping the client sends its "end" event, the third in the list below. The second
    // enumeration must then neither add a hit nor create a new client.
    SettingsAnalytics().reset();
    ASSERT_TRUE(SavedMakerValue::WriteText("DisableAnalytics", ""));
    ASSERT_EQ(S_OK, Enumerate());
    const std::vector<std::string> ended = {"page_view", "ScreenView", "end"};
    EXPECT_EQ(ended, m_Recorder.Events());
    EXPECT_FALSE(SettingsAnalytics());
}

TEST_F(EnumerateDisplayModesTest, AModeIsFoundOnlyInAListedAdapterWithItsExactFormat)
{
    m_Direct3D.adapters = {AdapterWith({{1920, 1080, X8}, {1280, 720, X8}}),
                           AdapterWith({{1600, 900, R5}, {1024, 768, R5}})};
    ASSERT_EQ(S_OK, Enumerate());
    struct FindCase
    {
        UINT adapter, width, height;
        D3DFORMAT format;
        // 0 is the answer for the first mode and also for no match, so a caller cannot tell the
        // two apart.
        UINT index;
    };
    // 1280x720 is entry 1 of adapter 0, but a height of 721 falls back to 0. On adapter 1,
    // 1024x768 gives 1 in R5 and 0 in X8. Adapter 2 is just past the two listed ones, and
    // 0xFFFFFFFF is -1 as an unsigned number.
    const FindCase cases[] = {
        {0, 1280, 720, X8, 1}, {0, 1920, 1080, X8, 0},          {1, 1024, 768, R5, 1},
        {1, 1024, 768, X8, 0}, {0, 1280, 721, X8, 0},           {0, 1024, 768, R5, 0},
        {2, 1024, 768, R5, 0}, {0xFFFFFFFFu, 1280, 720, X8, 0},
    };
    for (const FindCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.adapter << " " << c.width << "x" << c.height);
        EXPECT_EQ(c.index, m_Dialog->FindModeIndex(c.adapter, c.width, c.height, c.format));
    }
}
