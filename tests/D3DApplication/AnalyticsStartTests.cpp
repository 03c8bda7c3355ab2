// The application's side of the usage analytics against a recorder in place of the network: the
// start-up hits and the user properties they carry, the opt-out and the missing client id, the
// keep-alive of the idle pass on the run-time clock, and "end" when the application goes.
#include "D3DApplication/d3dapp.h"
#include "D3DApplicationTestAccess.h"
#include "Support/MakerValues.h"
#include "settings/Shared/GoogleAnalytics4.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Access = D3DApplicationTestAccess;

// One hit as sent: its query's pairs in order, values percent-decoded.
struct Hit
{
    // The order and any repeated keys stay as sent, which a map would lose; Get takes the first
    // match.
    std::vector<std::pair<std::string, std::string>> pairs;

    // An absent key gives nullopt while a key with nothing after its equals sign gives an empty
    // string, so a test can tell a property left out from one sent empty.
    std::optional<std::string> Get(const std::string& key) const
    {
        for (const auto& pair : pairs)
            if (pair.first == key)
                return pair.second;
        return std::nullopt;
    }
    // A hit without an "en" pair shows up as "?" in the event list, so a comparison fails
    // readably.
    std::string Event() const { return Get("en").value_or("?"); }
};

// Turns "%20" into a space by reading the two characters after the percent sign as a hexadecimal
// number, 0x20 being 32. A plus sign stays a plus sign.
std::string PercentDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Both digits must be there: in "a%41" the percent sign is at 1, and 1 + 2 is below the
        // size 4, so the result is "aA". A percent sign with fewer than two characters behind it
        // is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size())
        {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
        {
            out += text[i];
        }
    }
    return out;
}

Hit ParseHit(const std::string& path)
{
    Hit hit;
    const std::string prefix = "/g/collect?";
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test. A failure does not stop the parse, and a path shorter than the prefix
    // makes substr throw.
    EXPECT_EQ(0u, path.rfind(prefix, 0)) << path;
    std::string query = path.substr(prefix.size());
    size_t start = 0;
    // The last pair has no ampersand behind it, so its end is the size and start moves to size +
    // 1, which ends the loop. For "en=timing&sr=1", 14 characters long, start goes 0, 10, 15. An
    // empty query yields one pair with an empty key.
    while (start <= query.size())
    {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        const size_t equals = pair.find('=');
        // Without an equals sign the position is npos, so substr takes the whole piece as the key
        // and the value is empty. Keys are not decoded.
        hit.pairs.emplace_back(
            pair.substr(0, equals),
            equals == std::string::npos ? "" : PercentDecode(pair.substr(equals + 1)));
        start = end + 1;
    }
    return hit;
}

// What every client made while a journal is installed posted, in order.
struct Journal
{
    std::vector<std::string> paths;

    std::vector<std::string> Events() const
    {
        std::vector<std::string> events;
        for (const std::string& path : paths)
            events.push_back(ParseHit(path).Event());
        return events;
    }
    // Throws std::out_of_range when fewer hits were sent.
    Hit At(size_t index) const { return ParseHit(paths.at(index)); }
};

// Puts each posted path into the journal and drops the headers. It shares ownership of the
// journal, so the list stays valid for as long as a client can still post, such as the "end" sent
// while the application is destroyed.
class RecordingPoster : public HttpPoster
{
public:
    explicit RecordingPoster(std::shared_ptr<Journal> journal) : m_pJournal(std::move(journal)) {}
    void SetHeaders(const std::string&) override {}
    void Post(const std::string& path) override { m_pJournal->paths.push_back(path); }

private:
    std::shared_ptr<Journal> m_pJournal;
};

struct Screen
{
    LONG x, y;
    DWORD width, height;
};

// A Direct3D application with the identity, mode, screens, back buffer and system readings the
// test gives it; no window or device.
class AnalyticsTestApp : public CD3DApplication
{
public:
    // One screen at the origin is the default, so tests that are not about screens still get a
    // screen size; SetScreens replaces it.
    AnalyticsTestApp() : CD3DApplication("") { SetScreens({{0, 0, 1920, 1080}}); }

    std::string GetProductName() override { return productName; }
    std::string GetVersion() override { return version; }
    std::string GetBuildHash() override { return buildHash; }
    std::string GetLanguage() override { return language; }
    // Fixed readings keep the expected hits independent of the machine. With systemLookupsFail the
    // reading goes back as constructed, its optionals empty, which is how a failed lookup looks to
    // the caller.
    AnalyticsSystemReading ReadAnalyticsSystem() override
    {
        AnalyticsSystemReading reading;
        if (!systemLookupsFail)
        {
            reading.osVersion = "10.0.19045";
            reading.country = "CH";
            reading.osLanguage = "fr";
        }
        return reading;
    }
    // The system's own readings, for the test of the real lookups.
    AnalyticsSystemReading ReadRealSystem() { return CD3DApplication::ReadAnalyticsSystem(); }

    // Feeds the screens through the display code's own BuildMonitors, as readings of attached
    // devices, rather than setting a monitor list directly. An empty vector makes an application
    // without screens.
    void SetScreens(const std::vector<Screen>& screens)
    {
        std::vector<DisplayDeviceReading> readings;
        for (const Screen& screen : screens)
        {
            DisplayDeviceReading reading;
            reading.device.StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
            reading.settings.dmPosition = {screen.x, screen.y};
            reading.settings.dmPelsWidth = screen.width;
            reading.settings.dmPelsHeight = screen.height;
            readings.push_back(reading);
        }
        m_Display.BuildMonitors(readings);
    }
    void SetWallpaperMode(bool on) { m_bWallpaperMode = on; }

    // The expected properties derive from these defaults: "Copper Glen" is sent as "Copper_Glen",
    // and version and build hash join to "1.3.4711". The language differs from the system
    // reading's "fr", so swapping the two would show.
    std::string productName = "Copper Glen";
    std::string version = "1.3";
    std::string buildHash = "copperglen_4711";
    std::string language = "de";
    bool systemLookupsFail = false;
};

class AnalyticsStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        journal = std::make_shared<Journal>();
        // The factory holds this same journal, so tests clear its paths between cases; assigning a
        // new journal to the fixture would leave the recorder writing to the old one.
        std::shared_ptr<Journal> sink = journal;
        GoogleAnalytics4::SetConnectionFactory([sink](const std::string&, const std::string&)
                                               { return std::make_unique<RecordingPoster>(sink); });
        // The test prefix opts out; each test starts with the switch off and a known client.
        SavedMakerValue::Delete("DisableAnalytics");
        SavedMakerValue::WriteText("ClientGuid", "01234567-89AB-CDEF-0123-456789ABCDEF");
        // A start that makes a client counts itself, so the hits carry 42 and the registry holds
        // 42 afterwards.
        SavedMakerValue::WriteText("SessionCount", "41");
        app = std::make_unique<AnalyticsTestApp>();
        // No device fills the back buffer here, so its size, sent as "sr", is set by hand.
        // Applications that a test makes for itself do not get this size.
        Access::BackBuffer(*app).Width = 1024;
        Access::BackBuffer(*app).Height = 768;
    }
    void TearDown() override
    {
        // Destroying the application can still post "end", so it goes before the recorder's
        // factory is taken away.
        app.reset();
        GoogleAnalytics4::SetConnectionFactory(nullptr);
    }

    // The values of the start-up's first hit that the application filled in.
    Hit StartAndTakeTiming()
    {
        Access::StartAnalyticsUnlessDisabled(*app);
        EXPECT_FALSE(journal->paths.empty());
        // With nothing sent, an empty hit makes the caller's comparisons fail instead of letting
        // At throw.
        return journal->paths.empty() ? Hit() : journal->At(0);
    }

    // As members these are built before SetUp changes the registry and destroyed after TearDown,
    // so they take in the values from before the test and outlast the application.
    SavedMakerValue savedSwitch{"DisableAnalytics"};
    SavedMakerValue savedGuid{"ClientGuid"};
    SavedMakerValue savedCount{"SessionCount"};
    std::shared_ptr<Journal> journal;
    std::unique_ptr<AnalyticsTestApp> app;
};

TEST_F(AnalyticsStartTest, AStartSendsTimingAndThePageViewPairWithTheApplicationsProperties)
{
    app->SetScreens({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}});
    // The clock is in seconds and the hit in milliseconds, so 2.5 becomes at least 2500. The clock
    // may run on before the hit is made, hence the upper bound of 3500 below.
    Access::RunTimer(*app).SetTime(2.5f);
    Access::StartAnalyticsUnlessDisabled(*app);

    ASSERT_NE(nullptr, Access::Analytics(*app));
    EXPECT_EQ((std::vector<std::string>{"timing", "page_view", "ScreenView"}), journal->Events());
    const Hit timing = journal->At(0);
    EXPECT_EQ("1024x768", timing.Get("sr"));
    EXPECT_EQ("de", timing.Get("ul"));
    EXPECT_EQ("42", timing.Get("sct"));
    // The start-up time in milliseconds: the run-time clock stood at 2.5 s.
    const int startUp = std::stoi(timing.Get("epn.value").value_or("0"));
    EXPECT_GE(startUp, 2500);
    EXPECT_LT(startUp, 3500);
    const std::vector<std::pair<std::string, std::string>> properties = {
        {"up.app_name", "Copper_Glen"},
        {"up.app_version", "1.3.4711"},
        {"up.country", "CH"},
        {"up.is_wallpaper", "False"},
        {"up.language", "de"},
        {"up.os_language", "fr"},
        {"up.os_version", "10.0.19045"},
        {"up.screen_size", "1920x1080"},
        {"up.screen_size2", "1280x1024"},
        {"upn.screen_count", "2"},
    };
    for (const auto& property : properties)
        EXPECT_EQ(property.second, timing.Get(property.first)) << property.first;
    // Both hits of the pair name the page: the test looks for it in the page view's "dl" and in
    // the ScreenView's own event parameter.
    EXPECT_EQ("Copper_Glen/Screensaver", journal->At(1).Get("dl"));
    EXPECT_EQ("Copper_Glen/Screensaver", journal->At(2).Get("ep.page_location"));
    EXPECT_EQ("Copper_Glen/Screensaver", Access::AnalyticsPage(*app));
    EXPECT_EQ("42", SavedMakerValue::ReadText("SessionCount"));
    EXPECT_NEAR(2.5, Access::LastAnalyticsTime(*app), 0.5);
}

TEST_F(AnalyticsStartTest, TheVersionTakesTheBuildNumberAfterTheHashsLastUnderscore)
{
    // The cut is at the last underscore: "copper_glen_12" gives 12, not glen_12. A hash without
    // one is appended whole, and an empty hash leaves the version with its trailing dot.
    const struct
    {
        const char* buildHash;
        const char* appVersion;
    } cases[] = {
        {"copperglen_4711", "1.3.4711"},
        {"copper_glen_12", "1.3.12"},
        {"nounderscore", "1.3.nounderscore"},
        {"", "1.3."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.buildHash);
        // The last application's "end" goes out before the journal starts again.
        app = nullptr;
        journal->paths.clear();
        app = std::make_unique<AnalyticsTestApp>();
        app->buildHash = c.buildHash;
        EXPECT_EQ(c.appVersion, StartAndTakeTiming().Get("up.app_version"));
    }
}

TEST_F(AnalyticsStartTest, TheModeAndTheScreensNameThePageAndTheScreenProperties)
{
    const struct
    {
        bool wallpaper;
        std::vector<Screen> screens;
        const char* isWallpaper;
        const char* page;
        const char* screenCount;
        // nullopt means the property must be missing from the hit, not sent empty.
        std::optional<std::string> firstSize;
    } cases[] = {
        {true, {{0, 0, 800, 600}}, "True", "Copper_Glen/Wallpaper", "1", "800x600"},
        {false, {}, "False", "Copper_Glen/Screensaver", "0", std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.page);
        // The last application's "end" goes out before the journal starts again.
        app = nullptr;
        journal->paths.clear();
        app = std::make_unique<AnalyticsTestApp>();
        app->SetWallpaperMode(c.wallpaper);
        app->SetScreens(c.screens);
        const Hit timing = StartAndTakeTiming();
        EXPECT_EQ(c.isWallpaper, timing.Get("up.is_wallpaper"));
        EXPECT_EQ(c.screenCount, timing.Get("upn.screen_count"));
        EXPECT_EQ(c.firstSize, timing.Get("up.screen_size"));
        EXPECT_EQ(std::nullopt, timing.Get("up.screen_size2"));
        // Stops here when hits are missing, before At(1) can throw.
        ASSERT_EQ(3u, journal->paths.size());
        EXPECT_EQ(c.page, journal->At(1).Get("dl"));
    }
}

TEST_F(AnalyticsStartTest, FailedSystemLookupsLeaveTheirPropertiesOut)
{
    app->systemLookupsFail = true;
    const Hit timing = StartAndTakeTiming();
    EXPECT_EQ(std::nullopt, timing.Get("up.os_version"));
    EXPECT_EQ(std::nullopt, timing.Get("up.country"));
    EXPECT_EQ(std::nullopt, timing.Get("up.os_language"));
    // This language comes from GetLanguage, not from the system reading, so the failed lookups
    // leave it in place.
    EXPECT_EQ("de", timing.Get("up.language"));
}

TEST_F(AnalyticsStartTest, TheSystemsOwnLookupsGiveTheVersionAndTheLanguage)
{
    const auto reading = app->ReadRealSystem();
    ASSERT_TRUE(reading.osVersion.has_value());
    EXPECT_TRUE(std::regex_match(*reading.osVersion, std::regex(R"(\d+\.\d+\.\d+)")))
        << *reading.osVersion;
    // The test prefix runs in an English locale.
    EXPECT_EQ("en", reading.osLanguage.value_or("none"));
    // The country is optional even on a working system, so only its form is checked, and only when
    // there is one.
    if (reading.country)
    {
        EXPECT_TRUE(std::regex_match(*reading.country, std::regex("[A-Z]{2}"))) << *reading.country;
    }
}

TEST_F(AnalyticsStartTest, TheOptOutOrAnEmptyClientIdMakeNoClientAndLeaveTheCountAlone)
{
    const DWORD one = 1;
    // The cases pin that an empty string value is enough to opt out, while a REG_DWORD of 1 is not
    // taken as the switch.
    const struct
    {
        const char* name;
        std::function<void()> arrange;
        bool client;
    } cases[] = {
        {"DisableAnalytics empty REG_SZ",
         [] { SavedMakerValue::WriteText("DisableAnalytics", ""); }, false},
        {"DisableAnalytics REG_DWORD",
         [&]
         {
             SavedMakerValue::Write("DisableAnalytics", REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&one), sizeof(one));
         },
         true},
        {"empty ClientGuid", [] { SavedMakerValue::WriteText("ClientGuid", ""); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SavedMakerValue::Delete("DisableAnalytics");
        SavedMakerValue::WriteText("ClientGuid", "01234567-89AB-CDEF-0123-456789ABCDEF");
        SavedMakerValue::WriteText("SessionCount", "41");
        // The last application's "end" goes out before the journal starts again.
        app = nullptr;
        journal->paths.clear();
        app = std::make_unique<AnalyticsTestApp>();
        // Runs after the reset of the three values, so that each case changes just its own, and
        // before the start, which reads them.
        c.arrange();
        Access::StartAnalyticsUnlessDisabled(*app);
        EXPECT_EQ(c.client, Access::Analytics(*app) != nullptr);
        EXPECT_EQ(c.client ? 3u : 0u, journal->paths.size());
        EXPECT_EQ(c.client ? "42" : "41", SavedMakerValue::ReadText("SessionCount"));
        // Idle passes of a run without a client send nothing either.
        Access::RunTimer(*app).SetTime(4000.0f);
        Access::IdlePass(*app);
        // At 4000 s both keep-alive intervals have passed, so a run with a client adds a page view
        // and a ScreenView to its three start-up hits.
        EXPECT_EQ(c.client ? 5u : 0u, journal->paths.size());
    }
}

TEST_F(AnalyticsStartTest, TheIdlePassKeepsTheVisitAliveOnTheRunTimeClock)
{
    // The cases lie on either side of two limits: past 300 seconds the idle pass sends a page
    // view, and past 1800 a ScreenView with it.
    const struct
    {
        float sinceDecision;
        std::vector<std::string> events;
    } cases[] = {
        {299.0f, {}},
        {301.0f, {"page_view"}},
        {1801.0f, {"page_view", "ScreenView"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sinceDecision);
        app = nullptr;
        app = std::make_unique<AnalyticsTestApp>();
        Access::StartAnalyticsUnlessDisabled(*app);
        // Drops the start-up hits, and the previous application's "end" with them, so that only
        // the idle pass is compared.
        journal->paths.clear();
        // The first frame set the clock back to 0; the last decision came before it.
        Access::LastAnalyticsTime(*app) = 40.0f;
        Access::RunTimer(*app).SetTime(40.0f + c.sinceDecision);
        Access::IdlePass(*app);
        ASSERT_EQ(c.events, journal->Events());
        if (c.events.empty())
        {
            // A pass that sends nothing must leave the time alone; moving it forward on each pass
            // would keep the interval from ever running out.
            EXPECT_EQ(40.0f, Access::LastAnalyticsTime(*app));
            continue;
        }
        EXPECT_NEAR(40.0 + c.sinceDecision, Access::LastAnalyticsTime(*app), 1.0);
        // The visit's page rides on every keep-alive; only the pair names it as its own.
        const Hit first = journal->At(0);
        EXPECT_EQ("Copper_Glen/Screensaver", first.Get("dl"));
        EXPECT_EQ(std::nullopt, first.Get("ep.page_location"));
        // The decision was made: the next idle pass waits for another 300 seconds.
        Access::IdlePass(*app);
        EXPECT_EQ(c.events.size(), journal->paths.size());
    }
}

TEST_F(AnalyticsStartTest, TheApplicationsDestructionSendsEnd)
{
    Access::StartAnalyticsUnlessDisabled(*app);
    ASSERT_EQ(3u, journal->paths.size());
    // The journal belongs to the fixture and the recorder together, so it can still be read once
    // the application is gone.
    app.reset();
    EXPECT_EQ((std::vector<std::string>{"timing", "page_view", "ScreenView", "end"}),
              journal->Events());
}
} // namespace
