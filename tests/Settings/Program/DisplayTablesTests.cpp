// The helpers of the display tables: the mode order, the hardware id of a device path, the
// depth-stencil choice on a fake Direct3D object, the adapter a stored monitor number names and
// the real video-memory and monitor-name queries under Wine.
#include "FakeDirect3D.h"
#include "settings/Program/DisplayTables.h"

#include <gtest/gtest.h>
#include <objbase.h>

namespace
{
ModeInfo Mode(UINT width, UINT height, D3DFORMAT format, DWORD behavior = 0,
              D3DFORMAT depthStencil = D3DFMT_UNKNOWN)
{
    return {width, height, format, behavior, depthStencil};
}
} // namespace

TEST(CompareDisplayModesTest, WiderThenHigherThenTheSmallerFormatCodeComesFirst)
{
    struct OrderCase
    {
        ModeInfo a, b;
        int sign;
    };
    const D3DFORMAT X8 = D3DFMT_X8R8G8B8, R5 = D3DFMT_R5G6B5;
    const OrderCase cases[] = {
        {Mode(1920, 1080, X8), Mode(1280, 1024, X8), -1},
        {Mode(1280, 720, X8), Mode(1280, 1024, X8), 1},
        {Mode(1280, 1024, X8), Mode(1280, 1024, R5), -1},
        {Mode(1280, 1024, R5), Mode(1280, 1024, X8), 1},
        {Mode(1280, 1024, X8), Mode(1280, 1024, X8), 0},
        // Sizes compare unsigned: a huge width is the widest, not a negative one.
        {Mode(0x80000000u, 480, X8), Mode(640, 480, X8), -1},
        // Formats compare signed: a code from 2^31 up is negative and sorts before 22.
        {Mode(640, 480, static_cast<D3DFORMAT>(0x80000001u)), Mode(640, 480, X8), -1},
        // The behaviour and depth-stencil fields take no part.
        {Mode(640, 480, X8, 1, D3DFMT_D16), Mode(640, 480, X8, 2, D3DFMT_D32), 0},
    };
    for (const OrderCase& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.a.width << "x" << c.a.height << "/" << c.a.format << " vs " << c.b.width
                     << "x" << c.b.height << "/" << c.b.format);
        const int result = CompareDisplayModes(&c.a, &c.b);
        EXPECT_EQ(c.sign, (result > 0) - (result < 0));
    }
}

TEST(ExtractHardwareIdTest, TheSecondPartOfTheBackslashPathIsTheId)
{
    const std::pair<const char*, const char*> cases[] = {
        {"MONITOR\\ABC1234\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001", "ABC1234"},
        {"DISPLAY\\ABC1234\\4&2c3b1d7&0&UID0_0", "ABC1234"},
        {"MONITOR\\ABC1234", "ABC1234"},
        {"MONITOR\\", ""},
        {"\\X\\Y", "X"},
        {"MONITOR", ""},
        {"", ""},
        {"A\\\\B", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, ExtractHardwareId(c.first)) << c.first;
}

TEST(ChooseDepthStencilFormatTest, TheFirstFormatThatBothChecksAcceptIsChosen)
{
    struct DepthCase
    {
        const char* name;
        std::vector<D3DFORMAT> offered, matching;
        bool found;
        D3DFORMAT chosen;
    };
    const std::vector<D3DFORMAT> all = {D3DFMT_D16, D3DFMT_D24X4S4, D3DFMT_D24S8, D3DFMT_D24X8,
                                        D3DFMT_D32};
    const DepthCase cases[] = {
        {"all", all, all, true, D3DFMT_D32},
        {"D24X8 before D24S8", {D3DFMT_D24S8, D3DFMT_D24X8}, all, true, D3DFMT_D24X8},
        {"offered but not matching", all, {D3DFMT_D16}, true, D3DFMT_D16},
        {"matching but not offered", {D3DFMT_D24X4S4}, all, true, D3DFMT_D24X4S4},
        {"none accepted by both", {D3DFMT_D32}, {D3DFMT_D16}, false, D3DFMT_UNKNOWN},
        {"only formats off the list",
         {D3DFMT_D15S1, D3DFMT_D16_LOCKABLE},
         {D3DFMT_D15S1, D3DFMT_D16_LOCKABLE},
         false,
         D3DFMT_UNKNOWN},
    };
    for (const DepthCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeDirect3D d3d;
        d3d.adapters.resize(2);
        d3d.adapters[1].depthFormats = c.offered;
        d3d.adapters[1].matchingDepthFormats = c.matching;
        D3DFORMAT chosen = D3DFMT_UNKNOWN;
        EXPECT_EQ(c.found,
                  ChooseDepthStencilFormat(&d3d, 1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, &chosen));
        EXPECT_EQ(c.chosen, chosen);
    }
    D3DFORMAT chosen = D3DFMT_UNKNOWN;
    EXPECT_FALSE(ChooseDepthStencilFormat(nullptr, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, &chosen));
}

TEST(AdapterOfStoredMonitorTest, TheNumberAfterTheTypePrefixNamesAnExistingAdapterOrElse0)
{
    struct StoredCase
    {
        const char* text;
        UINT adapterCount;
        UINT adapter;
    };
    const StoredCase cases[] = {
        {"2: 1", 2, 1},
        {"2: 1", 1, 0},
        {"2: 0", 3, 0},
        {"2: -1", 3, 0},
        {"2", 3, 0},
        {"", 3, 0},
        {"2:", 3, 0},
        {"2:2", 3, 2},
        {"2: 2abc", 3, 2},
        {"3: x", 3, 0},
        {"2: 1", 0, 0},
        {"2: 99999999999999999999", 3, 0},
        {"2: 4294967297", 3, 0},
    };
    for (const StoredCase& c : cases)
        EXPECT_EQ(c.adapter, AdapterOfStoredMonitor(c.text, c.adapterCount))
            << c.text << " of " << c.adapterCount;
}

// The prefix sets Wine's video memory to 1024 MB. WMI's controller does not match Wine's display
// device, so DirectDraw answers: its total leaves out the desktop's own surface.
TEST(GetVideoMemoryTest, TheMachinesVideoMemoryIsMeasured)
{
    const UINT bytes = GetVideoMemory();
    EXPECT_LE(bytes, 1024u * 1048576u);
    EXPECT_GT(bytes, 1000u * 1048576u);
}

// Wine has no WmiMonitorID: every monitor's friendly name is the empty text.
TEST(QueryMonitorNamesTest, AMonitorWithoutAWmiEntryHasNoName)
{
    const HRESULT initialized = CoInitialize(nullptr);
    DISPLAY_DEVICEA monitor = {};
    monitor.cb = sizeof(monitor);
    lstrcpyA(monitor.DeviceID, "MONITOR\\ZZZ9999\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000");
    EXPECT_EQ("", QueryMonitorNames(monitor));
    if (SUCCEEDED(initialized))
        CoUninitialize();
}
