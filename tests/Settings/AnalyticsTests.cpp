// The usage-analytics client: the hits it composes, read off a recording connection on an
// injected clock; the opt-out, client id and session count it keeps in the maker's key; and the
// WinINet connection's handling of a server that is not there.
#include "Support/MakerValues.h"
#include "Support/StandInRoot.h"
#include "settings/Shared/AnalyticsRegistry.h"
#include "settings/Shared/AnalyticsSettings.h"
#include "settings/Shared/GoogleAnalytics4.h"
#include "settings/Shared/HttpConnection.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

namespace
{
void WriteString(const char* name, const std::string& text)
{
    ASSERT_TRUE(SavedMakerValue::WriteText(name, text));
}

// The value is stored as a REG_DWORD of 4 bytes, which lets a test show that a number is not taken
// for a string. A failed assertion leaves only this helper, so the calling test goes on.
void WriteDword(const char* name, DWORD number)
{
    ASSERT_TRUE(SavedMakerValue::Write(name, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4));
}

// A missing value and one of another type both give the marker, which keeps them apart from a
// stored empty string.
std::string ReadStoredText(const char* name)
{
    return SavedMakerValue::ReadText(name).value_or("<not a string>");
}

// Kept apart from the poster because the client owns and destroys that one, while the test still
// reads the hits afterwards, the last of them sent by the client's destructor.
struct Recording
{
    std::string host;
    std::string userAgent;
    std::string headers;
    std::vector<std::string> paths;
};

class RecordingPoster : public HttpPoster
{
public:
    explicit RecordingPoster(Recording& recording) : m_Recording(recording) {}
    // A later call replaces the headers, whereas the posted paths pile up in the order they were
    // sent.
    void SetHeaders(const std::string& headers) override { m_Recording.headers = headers; }
    void Post(const std::string& path) override { m_Recording.paths.push_back(path); }

private:
    // A reference, so the recording must outlive each poster; the fixture holds it as a member for
    // that.
    Recording& m_Recording;
};

const char kClientId[] = "0123ABCD-4567-89EF-0123-456789ABCDEF";

// A client on a recording connection and a clock the test moves; the analytics settings are the
// test's own.
class AnalyticsClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Machine.IsInstalled());
        WriteString("AnalyticsHost", "collector.test:8443");
        WriteString("AnalyticsMeasurementId", "G-TESTING0001");
        WriteString("AnalyticsOrigin", "https://origin.test");
        // The lambda runs when a client opens its connection and notes what it was asked for. The
        // recording is shared by all clients of a test, so a test with several clients clears the
        // paths between them.
        GoogleAnalytics4::SetConnectionFactory(
            [this](const std::string& host, const std::string& userAgent)
            {
                m_Recording.host = host;
                m_Recording.userAgent = userAgent;
                return std::unique_ptr<HttpPoster>(new RecordingPoster(m_Recording));
            });
        // The member is read at each call, so a test moves the clock by assigning to it.
        GoogleAnalytics4::SetTickSource([this]() { return m_dwTicks; });
    }

    void TearDown() override
    {
        // Both hooks are static and capture this fixture; left in place, they would point to a
        // destroyed object when the next client is built.
        GoogleAnalytics4::SetConnectionFactory(nullptr);
        GoogleAnalytics4::SetTickSource(nullptr);
    }

    // The query of the n-th hit, after the base query every hit starts with.
    std::string HitAfterBase(size_t n, const std::string& base) const
    {
        // A missing hit or another base comes back as a readable marker, so the comparison in the
        // test fails and shows what was there instead.
        if (n >= m_Recording.paths.size())
            return "<no hit " + std::to_string(n) + ">";
        const std::string prefix = "/g/collect?" + base;
        const std::string& path = m_Recording.paths[n];
        if (path.compare(0, prefix.size(), prefix) != 0)
            return "<other base> " + path;
        return path.substr(prefix.size());
    }

    // The value of "&key=" in the n-th hit, or "<absent>".
    std::string HitValue(size_t n, const std::string& key) const
    {
        const std::string& path = m_Recording.paths.at(n);
        // The leading '&' and the '=' make the whole key match, so "_s" is not found inside "_ss".
        const std::string marker = "&" + key + "=";
        const size_t at = path.find(marker);
        if (at == std::string::npos)
            return "<absent>";
        const size_t begin = at + marker.size();
        // A value ends at the next '&', which cannot occur inside one because it is sent as %26.
        // For the last key find gives npos, and substr then cuts the length at the end of the
        // path.
        return path.substr(begin, path.find('&', begin) - begin);
    }

    // Constructed with false, the parent key is not volatile, so the maker's key can be made and
    // written.
    StandInMachineKey m_Machine{false};
    Recording m_Recording;
    DWORD m_dwTicks = 100000;
};

// The resolution and the language come from the client's setters; with neither set, the base ends
// at "seg=1".
const char kBase[] = "v=2&tid=G-TESTING0001&cid=0123ABCD-4567-89EF-0123-456789ABCDEF&seg=1"
                     "&sr=1024x768&ul=en";
// The keys are in byte order, where '.' sorts before 'n', so the "up." keys precede the "upn."
// ones. The screen count is all digits and goes under "upn"; the versions contain dots and stay
// under "up".
const char kUserProperties[] =
    "&up.app_name=Copper_Glen&up.app_version=1.0.7.1234&up.country=US&up.is_wallpaper=False"
    "&up.language=en&up.os_language=en&up.os_version=6.1.7601&up.screen_size=1024x768"
    "&upn.screen_count=1";

// Filled the way the renderer's start fills it, for a new client of the 42nd session.
std::unique_ptr<GoogleAnalytics4> StartedClient()
{
    // The true marks a new client, which puts "_fv=1" on the first hit; 42 is sent as "sct". The
    // properties below are set in another order than they are sent, so the expected hits also
    // prove the sorting.
    std::unique_ptr<GoogleAnalytics4> client(new GoogleAnalytics4(kClientId, 42, true));
    client->SetAppName("Copper_Glen");
    client->SetAppVersion("1.0.7.1234");
    client->SetScreenResolution("1024x768");
    client->SetUserLanguage("en");
    client->SetUserProperty("language", "en");
    client->SetUserProperty("os_version", "6.1.7601");
    client->SetUserProperty("is_wallpaper", "False");
    client->SetUserProperty("screen_count", "1");
    client->SetUserProperty("screen_size", "1024x768");
    client->SetUserProperty("country", "US");
    client->SetUserProperty("os_language", "en");
    return client;
}
} // namespace

// msvcrt's generator from seed 1 yields 41, 18467, 6334, 26500, 19169, 15724: the session id is
// the first draw, each hit's "_p" one more.
TEST_F(AnalyticsClientTest, TheStartUpHitsOfANewClientCarryTheirKeysInByteOrder)
{
    // The seed has to come before the client is built, because the constructor makes the first
    // draw, 41, for the session id.
    srand(1);
    std::unique_ptr<GoogleAnalytics4> client = StartedClient();
    m_dwTicks += 1500;
    client->SendTiming(1500);
    m_dwTicks += 20;
    client->SendPageView("Copper_Glen/Screensaver");

    // One page view makes two hits, page_view and ScreenView, so two sends give three. The client
    // is still alive here, so its closing hit is not among them.
    ASSERT_EQ(3u, m_Recording.paths.size());
    EXPECT_EQ(std::string("&_et=1500&_fv=1&_p=18467&_s=1&_ss=1&en=timing&epn.value=1500&sct=42"
                          "&sid=41") +
                  kUserProperties,
              HitAfterBase(0, kBase));
    EXPECT_EQ(std::string("&_p=6334&_s=2&dl=Copper_Glen%2FScreensaver&dt=Copper_Glen%2FScreensaver"
                          "&en=page_view&sct=42") +
                  kUserProperties,
              HitAfterBase(1, kBase));
    // "_et" is 0 although 20 ticks passed since the timing hit: the page_view hit between them
    // carries no "_et" but still restarts the measurement. Only the first hit has "_fv" and "_ss",
    // and page_view leaves out "sid" as well.
    EXPECT_EQ(std::string("&_et=0&_p=26500&_s=3&dl=Copper_Glen%2FScreensaver"
                          "&dt=Copper_Glen%2FScreensaver&en=ScreenView"
                          "&ep.page_location=Copper_Glen%2FScreensaver"
                          "&ep.page_title=Copper_Glen%2FScreensaver&sct=42&sid=41") +
                  kUserProperties,
              HitAfterBase(2, kBase));
}

TEST_F(AnalyticsClientTest, TheKeepAliveIsAPageViewAtTheRememberedPlaceAndTheEndComesLast)
{
    std::unique_ptr<GoogleAnalytics4> client = StartedClient();
    // Makes hits 0 and 1 and sets the place that the later hits repeat.
    client->SendPageView("Copper_Glen/Wallpaper");
    m_dwTicks += 300000;
    // This event name is not sent as such; it becomes a page_view hit at the remembered place.
    client->SendEvent("supportSession");
    // The engagement time is taken modulo 2^32 when the tick count wraps.
    m_dwTicks = 0xFFFFFF00u;
    client->SendEvent("supportSession");
    // From 0xFFFFFF00 to 0x100 the unsigned difference is 0x200, the 512 expected below. It counts
    // from the second keep-alive, so that hit restarted the measurement without reporting a time.
    m_dwTicks = 0x100;
    // The destructor sends the "end" hit, so the client has to go before the hits are counted.
    client.reset();

    ASSERT_EQ(5u, m_Recording.paths.size());
    for (size_t hit : {2, 3})
    {
        SCOPED_TRACE(hit);
        EXPECT_EQ("page_view", HitValue(hit, "en"));
        EXPECT_EQ("Copper_Glen%2FWallpaper", HitValue(hit, "dl"));
        EXPECT_EQ("Copper_Glen%2FWallpaper", HitValue(hit, "dt"));
        for (const char* key : {"sid", "_et", "ep.page_location", "_fv", "_ss"})
            EXPECT_EQ("<absent>", HitValue(hit, key)) << key;
        EXPECT_EQ(std::to_string(hit + 1), HitValue(hit, "_s"));
    }
    EXPECT_EQ("end", HitValue(4, "en"));
    EXPECT_EQ("512", HitValue(4, "_et"));
    EXPECT_EQ("5", HitValue(4, "_s"));
    EXPECT_EQ("Copper_Glen%2FWallpaper", HitValue(4, "dl"));
}

TEST_F(AnalyticsClientTest, AReturningClientStartsItsSessionWithoutTheFirstVisitMark)
{
    {
        // The block ends the client before the checks, which is why two hits are expected: the
        // event and the end.
        GoogleAnalytics4 client(kClientId, 7, false);
        client.SendEvent("custom");
    }
    ASSERT_EQ(2u, m_Recording.paths.size());
    EXPECT_EQ("<absent>", HitValue(0, "_fv"));
    // The session mark does not depend on the client being new, unlike the first-visit mark.
    EXPECT_EQ("1", HitValue(0, "_ss"));
    EXPECT_EQ("7", HitValue(0, "sct"));
    EXPECT_EQ("custom", HitValue(0, "en"));
    // Nothing was set, so the start's name stands in no property and no place is remembered.
    EXPECT_EQ("<absent>", HitValue(0, "up.app_name"));
    EXPECT_EQ("<absent>", HitValue(0, "dl"));
    // Position 0 means that "_et" follows "seg=1" directly, so neither "sr" nor "ul" is sent when
    // the client was not given them. With another base the marker text would come first and the
    // position would differ.
    EXPECT_EQ(0u, HitAfterBase(0, std::string("v=2&tid=G-TESTING0001&cid=") + kClientId + "&seg=1")
                      .find("&_et="));
}

TEST_F(AnalyticsClientTest, UserPropertyValuesArePercentEncodedAndDigitRunsGoUnderUpn)
{
    struct EncodingCase
    {
        const char* value;
        const char* key;
        const char* sent;
    };
    // Letters, digits and "-._~" pass unchanged; other bytes are encoded one by one, so 0xE9
    // becomes %E9 with no conversion to UTF-8. Only a non-empty run of digits moves the key to
    // "upn": the empty value and "12 3" stay under "up".
    const EncodingCase cases[] = {
        {"two words", "up.k", "two%20words"},
        {"caf\xE9", "up.k", "caf%E9"},
        {"-._~AZaz09", "up.k", "-._~AZaz09"},
        {"&=+%/?#", "up.k", "%26%3D%2B%25%2F%3F%23"},
        {"0123456789", "upn.k", "0123456789"},
        {"", "up.k", ""},
        {"12 3", "up.k", "12%203"},
    };
    for (const EncodingCase& c : cases)
    {
        SCOPED_TRACE(c.value);
        // The previous client left its end hit behind, so the list is emptied to make hit 0 the
        // one of this case.
        m_Recording.paths.clear();
        {
            GoogleAnalytics4 client(kClientId, 1, false);
            client.SetUserProperty("k", c.value);
            client.SendEvent("x");
        }
        EXPECT_EQ(c.sent, HitValue(0, c.key));
        // The value must stand under one prefix only, so the other one is checked to be absent.
        const std::string other = std::string(c.key) == "up.k" ? "upn.k" : "up.k";
        EXPECT_EQ("<absent>", HitValue(0, other));
    }
}

TEST_F(AnalyticsClientTest, TheConnectionGoesToTheSetHostWithTheBrowserHeaders)
{
    GoogleAnalytics4 client(kClientId, 1, false);
    EXPECT_EQ("collector.test:8443", m_Recording.host);
    // The connection exists from the constructor on, but its headers are not set until the client
    // gets its app name.
    EXPECT_EQ("", m_Recording.headers);
    client.SetAppName("Copper_Glen");
    const std::string agent = client.GetUserAgent();
    EXPECT_FALSE(agent.empty());
    EXPECT_EQ(agent, m_Recording.userAgent);
    EXPECT_EQ("User-Agent: " + agent +
                  "\nContent-Length: 0\nContent-Type: text/plain; charset=utf-8\n"
                  "Origin: https://origin.test\nsec-fetch-site: cross-site\n"
                  "sec-fetch-mode: no-cors\nsec-fetch-dest: empty\nConnection: close\n",
              m_Recording.headers);
}

// The registry functions on a stand-in machine key of their own.
class AnalyticsRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Machine.IsInstalled()); }

    StandInMachineKey m_Machine{false};
};

TEST_F(AnalyticsRegistryTest, TheMakersKeyOverridesTheAnalyticsDefaults)
{
    // A value of the wrong type counts as missing: the number 5 does not become the measurement
    // id, and the default is used as it is for the two values that were never written.
    WriteDword("AnalyticsMeasurementId", 5);
    const AnalyticsSettings defaults = ReadAnalyticsSettings();
    EXPECT_EQ(kDefaultAnalyticsHost, defaults.host);
    EXPECT_EQ(kDefaultMeasurementId, defaults.measurementId);
    EXPECT_EQ(kDefaultAnalyticsOrigin, defaults.origin);

    // The measurement id written as a number above is replaced by a string here, and each setting
    // now overrides its own default.
    WriteString("AnalyticsHost", "localhost:9443");
    WriteString("AnalyticsMeasurementId", "G-ABCDEFGHIJ");
    WriteString("AnalyticsOrigin", "https://example.test");
    const AnalyticsSettings set = ReadAnalyticsSettings();
    EXPECT_EQ("localhost:9443", set.host);
    EXPECT_EQ("G-ABCDEFGHIJ", set.measurementId);
    EXPECT_EQ("https://example.test", set.origin);
}

// The presence of a string decides, not its content, so even "0" and the empty string disable
// analytics, while a DWORD of 1 does not.
TEST_F(AnalyticsRegistryTest, OnlyAReadableStringValueDisablesAnalytics)
{
    struct DisableCase
    {
        const char* name;
        int type; // 0: no value
        const char* text;
        bool disabled;
    };
    const DisableCase cases[] = {
        {"empty string", REG_SZ, "", true},
        {"string 0", REG_SZ, "0", true},
        {"dword", REG_DWORD, "", false},
        {"missing", 0, "", false},
    };
    for (const DisableCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case overwrites or deletes the value of the one before, so the order of the cases
        // does not matter.
        if (c.type == REG_SZ)
            WriteString("DisableAnalytics", c.text);
        else if (c.type == REG_DWORD)
            WriteDword("DisableAnalytics", 1);
        else
            SavedMakerValue::Delete("DisableAnalytics");
        EXPECT_EQ(c.disabled, IsAnalyticsDisabled());
    }
}

TEST_F(AnalyticsRegistryTest, TheSessionCountGoesOnFromAStoredNumberAndElseRestartsAtOne)
{
    struct CountCase
    {
        const char* name;
        int type; // 0: no value
        const char* stored;
        int expected;
    };
    // Only a run of digits is counted on, so a sign or a space restarts at 1, while leading zeros
    // are allowed. 2147483646 still goes up to the largest int; 2147483647 has no successor in int
    // and restarts.
    const CountCase cases[] = {
        {"41", REG_SZ, "41", 42},
        {"zero", REG_SZ, "0", 1},
        {"leading zeros", REG_SZ, "007", 8},
        {"the last that counts", REG_SZ, "2147483646", 2147483647},
        {"too large", REG_SZ, "2147483647", 1},
        {"far too large", REG_SZ, "99999999999999999999", 1},
        {"letters", REG_SZ, "abc", 1},
        {"negative", REG_SZ, "-3", 1},
        {"empty", REG_SZ, "", 1},
        {"a space", REG_SZ, " 5", 1},
        {"dword", REG_DWORD, "", 1},
        {"missing", 0, "", 1},
    };
    for (const CountCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The DWORD is 41 on purpose: if it were read as a number the result would be 42, so the
        // expected 1 shows that the type is refused.
        if (c.type == REG_SZ)
            WriteString("SessionCount", c.stored);
        else if (c.type == REG_DWORD)
            WriteDword("SessionCount", 41);
        else
            SavedMakerValue::Delete("SessionCount");
        EXPECT_EQ(c.expected, IncrementSessionCount());
        // The new count is always written back as text, also over a value that was a DWORD or
        // could not be used.
        EXPECT_EQ(std::to_string(c.expected), ReadStoredText("SessionCount"));
    }
}

TEST_F(AnalyticsRegistryTest, AMissingClientIdIsMadeOnceAndKeptAfterwards)
{

    const ClientGuid made = GetClientGuid();
    EXPECT_TRUE(made.created);
    // 32 upper-case hexadecimal digits and 4 dashes in groups of 8-4-4-4-12, without braces.
    ASSERT_EQ(36u, made.id.size());
    for (size_t i = 0; i < made.id.size(); ++i)
    {
        const char c = made.id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ('-', c) << made.id;
        else
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << made.id;
    }
    EXPECT_EQ(made.id, ReadStoredText("ClientGuid"));

    const ClientGuid again = GetClientGuid();
    EXPECT_FALSE(again.created);
    EXPECT_EQ(made.id, again.id);

    // With the stored value gone a new id is generated, so the old one must not be remembered
    // elsewhere in the process.
    SavedMakerValue::Delete("ClientGuid");
    EXPECT_NE(made.id, GetClientGuid().id);
}

TEST_F(AnalyticsRegistryTest, AStoredEmptyClientIdTurnsAnalyticsOffAndStays)
{
    // A stored empty string differs from a missing value: it is returned as it is, and no new id
    // is made or written over it.
    WriteString("ClientGuid", "");
    const ClientGuid stored = GetClientGuid();
    EXPECT_EQ("", stored.id);
    EXPECT_FALSE(stored.created);
    EXPECT_EQ("", ReadStoredText("ClientGuid"));
}

// Under a volatile parent the maker's key cannot be made: no id is handed out, so analytics stays
// off, and the session count serves the run all the same.
TEST(AnalyticsRegistryFailureTest, AnIdThatCannotBeStoredIsNoIdAndTheCountStillServes)
{
    // The true makes the parent volatile, and Windows refuses to create a lasting key under a
    // volatile one.
    StandInMachineKey machine(true);
    ASSERT_TRUE(machine.IsInstalled());
    const ClientGuid guid = GetClientGuid();
    EXPECT_EQ("", guid.id);
    EXPECT_FALSE(guid.created);
    // The count is returned even though it cannot be stored; with nothing to go on from, it is 1.
    EXPECT_EQ(1, IncrementSessionCount());
    EXPECT_EQ("<not a string>", ReadStoredText("ClientGuid"));
}

TEST(DigitStringTest, ADigitStringIsANonEmptyRunOfDecimalDigits)
{
    // The sign, the space and the dot are refused, so only plain whole numbers pass. The byte 0xB2
    // is a superscript two in Latin-1 and must not pass as a digit either.
    const std::pair<const char*, bool> cases[] = {
        {"", false},   {"0", true},   {"0123456789", true}, {"12a", false},
        {" 1", false}, {"-3", false}, {"1.5", false},       {"\xB2", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, IsDigitString(c.first)) << c.first;
}

TEST(HttpConnectionTest, TheHostsPortSuffixIsParsedAndABadOneKeepsTheDefault)
{
    struct HostCase
    {
        bool secure;
        const char* host;
        const char* name;
        INTERNET_PORT port;
    };
    // A usable port lies in 1..65535; 0, 65536, letters or nothing after the colon give 443 for a
    // secure connection and 80 for a plain one. The bad suffix is still cut from the name, and an
    // empty name becomes localhost.
    const HostCase cases[] = {
        {true, "collector.test", "collector.test", 443},
        {false, "collector.test", "collector.test", 80},
        {true, "localhost:8443", "localhost", 8443},
        {true, "", "localhost", 443},
        {true, ":9000", "localhost", 9000},
        {true, "collector.test:abc", "collector.test", 443},
        {true, "collector.test:0", "collector.test", 443},
        {true, "collector.test:65536", "collector.test", 443},
        {false, "collector.test:", "collector.test", 80},
    };
    for (const HostCase& c : cases)
    {
        SCOPED_TRACE(c.host);
        HttpConnection connection(c.secure, c.host, "agent");
        EXPECT_EQ(c.name, connection.GetHost());
        EXPECT_EQ(c.port, connection.GetPort());
    }
}

// Nothing listens on port 1: every request fails in the background, and each record is freed
// when its completion arrives.
TEST(HttpConnectionTest, PostsToAClosedPortReturnAndFreeEveryRequest)
{
    // The count is static and covers the whole process, so the test compares with its value at the
    // start rather than with 0.
    const long before = HttpConnection::GetOpenRequestCount();
    {
        HttpConnection connection(true, "localhost:1", "CopperGlenTests/1");
        connection.SetHeaders("Content-Length: 0\n");
        for (int i = 0; i < 40; ++i)
            connection.Post("/g/collect?v=2&n=" + std::to_string(i));
        // The wait happens while the connection still exists, so the completions can arrive before
        // it is destroyed. The signed difference stays right when the tick count wraps: a deadline
        // of 0x100 seen from 0xFFFFFF00 is still 512 ahead. After 30 seconds the loop gives up,
        // and the check below decides.
        const DWORD deadline = GetTickCount() + 30000;
        while (HttpConnection::GetOpenRequestCount() > before &&
               static_cast<LONG>(deadline - GetTickCount()) > 0)
            Sleep(20);
    }
    EXPECT_EQ(before, HttpConnection::GetOpenRequestCount());
}
