// The settings program's usage hit: the one page view and the user properties it carries, read
// off a recording connection, with the maker's key on a stand-in machine key.
#include "AnalyticsRecorder.h"
#include "Support/MachineKeyStandIn.h"
#include "Utils/Utils.h"
#include "settings/Program/UsageHit.h"

#include <gtest/gtest.h>

namespace
{
using Events = std::vector<std::string>;

MonitorEntry Monitor(LONG left, LONG top, LONG right, LONG bottom)
{
    MonitorEntry entry = {};
    entry.rect = {left, top, right, bottom};
    return entry;
}

class UsageHitTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Machine.IsInstalled()); }

    StandInMachineKey m_Machine{false};
    AnalyticsRecorder m_Recorder;
};
} // namespace

TEST_F(UsageHitTest, TheSettingsPageViewCarriesTheProgramAndEveryScreen)
{
    const MonitorEntry monitors[] = {Monitor(0, 0, 1920, 1080), Monitor(1920, 0, 3200, 1024),
                                     Monitor(-800, -100, 0, 500)};
    SendUsageHit(monitors, 3);

    ASSERT_TRUE(SettingsAnalytics());
    ASSERT_EQ(Events({"page_view", "ScreenView"}), m_Recorder.Events());
    const struct
    {
        const char* key;
        std::string value;
    } expected[] = {
        {"dl", "Copper_Glen%2FSettings"},
        {"dt", "Copper_Glen%2FSettings"},
        {"up.app_name", "Copper_Glen"},
        {"up.app_version", "1.3.4"},
        {"sr", FormatString("%ix%i", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN))},
        // No stored language reads as English.
        {"ul", "en"},
        {"up.language", "en"},
        {"upn.screen_count", "3"},
        {"up.screen_size", "1920x1080"},
        {"up.screen_size1", "<absent>"},
        {"up.screen_size2", "1280x1024"},
        {"up.screen_size3", "800x600"},
        // A new client id was stored on the stand-in key: its first visit and first session.
        {"_fv", "1"},
        {"sct", "1"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(e.value, m_Recorder.Value(0, e.key)) << e.key;
    EXPECT_NE("<absent>", m_Recorder.Value(0, "up.os_version"));
}

TEST_F(UsageHitTest, ASecondHitReplacesTheClientWhichEndsItsSession)
{
    const MonitorEntry monitor = Monitor(0, 0, 1024, 768);
    SendUsageHit(&monitor, 1);
    SendUsageHit(&monitor, 1);

    ASSERT_EQ(Events({"page_view", "ScreenView", "end", "page_view", "ScreenView"}),
              m_Recorder.Events());
    EXPECT_EQ("2", m_Recorder.Value(3, "sct"));
    EXPECT_EQ("<absent>", m_Recorder.Value(3, "_fv"));
    EXPECT_EQ("1", m_Recorder.Value(3, "upn.screen_count"));
    EXPECT_EQ("<absent>", m_Recorder.Value(3, "up.screen_size2"));
}

// Under a volatile stand-in no client id can be stored: no client, nothing sent.
TEST(UsageHitWithoutClientIdTest, NoClientIsMadeAndNothingIsSent)
{
    StandInMachineKey machine(true);
    ASSERT_TRUE(machine.IsInstalled());
    AnalyticsRecorder recorder;
    const MonitorEntry monitor = Monitor(0, 0, 1024, 768);
    SendUsageHit(&monitor, 1);
    EXPECT_FALSE(SettingsAnalytics());
    EXPECT_TRUE(recorder.Paths().empty());
}
