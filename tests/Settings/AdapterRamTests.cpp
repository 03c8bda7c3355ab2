// The adapter-memory query both programs share, under Wine.
#include "settings/Shared/AdapterRam.h"

#include <gtest/gtest.h>
#include <objbase.h>

TEST(QueryAdapterRamTest, AMonitorWithoutAMatchingControllerGivesNothing)
{
    const HMONITOR bogus = reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x7654321));
    UINT bytes = 123;
    EXPECT_EQ(E_FAIL, QueryAdapterRam(bogus, &bytes));
    EXPECT_EQ(0u, bytes);
    // Wine's display device id (VEN_0000) matches none of its video controllers' PNPDeviceIDs.
    const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    bytes = 123;
    EXPECT_EQ(E_FAIL, QueryAdapterRam(primary, &bytes));
    EXPECT_EQ(0u, bytes);
}

// The query manages COM itself, so a caller's own apartment stays as it was.
TEST(QueryAdapterRamTest, TheCallersComApartmentIsLeftAsItWas)
{
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    UINT bytes = 0;
    QueryAdapterRam(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &bytes);
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CoUninitialize();
    CoUninitialize();
}
