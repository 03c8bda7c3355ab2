// Usage-analytics benchmark against a collector that accepts connections and never answers: the
// renderer's launch to its first frame with analytics on, against the same with analytics off,
// in turns within one run; and the main thread's time for one keep-alive of a client that posts
// to that collector. Figures are printed with their targets, never asserted.
//   AnalyticsBench.exe DIRECTORY     DIRECTORY holds the renderer as the build installs it
// Winsock's header must come before the first windows.h, which the others include.
#include <winsock2.h>

#include "BenchClock.h"
#include "RendererLaunch.h"
#include "Support/MakerValues.h"
#include "Utils/Utils.h"
#include "settings/Shared/GoogleAnalytics4.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace
{
const char* const kProgram = "Copper Glen 3D Screensaver.exe";
const char* const kLogName = "Copper Glen.log";
const char* const kArguments = "/TESTINGMODE=1,1,1";
const char* const kFirstFrameLine = "Total video memory used";
const int kRunsEach = 3;
const int kKeepAlives = 50;
const DWORD kRunTimeoutMs = 120000;
const double kTargetRatio = 1.1;
const double kTargetKeepAliveMs = 5.0;

// Accepts every connection on 127.0.0.1 and keeps it open without a byte in answer, so that each
// hit's TLS handshake waits until its client gives up or ends.
class SilentCollector
{
public:
    SilentCollector()
    {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            return;
        m_Listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof(address);
        if (m_Listener == INVALID_SOCKET ||
            bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(m_Listener, 64) != 0 ||
            getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_nPort = ntohs(address.sin_port);
        m_Thread = std::thread([this] { AcceptLoop(); });
    }
    ~SilentCollector()
    {
        if (m_Listener != INVALID_SOCKET)
            closesocket(m_Listener);
        if (m_Thread.joinable())
            m_Thread.join();
        for (SOCKET connection : m_Connections)
            closesocket(connection);
        WSACleanup();
    }
    SilentCollector(const SilentCollector&) = delete;
    SilentCollector& operator=(const SilentCollector&) = delete;

    int Port() const { return m_nPort; }

private:
    void AcceptLoop()
    {
        for (;;)
        {
            const SOCKET connection = accept(m_Listener, nullptr, nullptr);
            if (connection == INVALID_SOCKET)
                return;
            m_Connections.push_back(connection);
        }
    }

    SOCKET m_Listener = INVALID_SOCKET;
    int m_nPort = 0;
    std::thread m_Thread;
    std::vector<SOCKET> m_Connections;
};

// One testing-mode run of the renderer: its launch to its first frame in ms, negative when it
// drew none or did not end.
double TimeOneRun(const std::string& program, const std::string& name)
{
    const LoggedRun run =
        RunLogged(program, kArguments, "CopperGlenAnalyticsBench" + name, kLogName, kRunTimeoutMs);
    return run.ended ? Since(run.launchMs, StampOf(run.log, kFirstFrameLine)) : -1.0;
}

double Best(const std::vector<double>& times)
{
    return times.empty() ? -1.0 : *std::min_element(times.begin(), times.end());
}

double Median(std::vector<double> times)
{
    if (times.empty())
        return -1.0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The renderer with analytics on and off, in turns, so that both meet the same machine load.
bool BenchFirstFrame(const std::string& program)
{
    std::vector<double> on, off;
    for (int run = 1; run <= kRunsEach; ++run)
    {
        SavedMakerValue::WriteText("DisableAnalytics", "");
        const double offTime = TimeOneRun(program, "Off" + std::to_string(run));
        SavedMakerValue::Delete("DisableAnalytics");
        const double onTime = TimeOneRun(program, "On" + std::to_string(run));
        std::printf("  run %d: first frame with analytics off at %.0f ms, on at %.0f ms\n", run,
                    offTime, onTime);
        std::fflush(stdout);
        if (offTime >= 0)
            off.push_back(offTime);
        if (onTime >= 0)
            on.push_back(onTime);
    }
    if (on.empty() || off.empty())
    {
        std::printf("  no first frame in the log (is %s there?)\n", program.c_str());
        return false;
    }
    const double ratio = Best(on) / Best(off);
    std::printf("  launch to first frame: best on %.0f ms, best off %.0f ms, ratio %.3f; target: "
                "< %.1f: %s\n",
                Best(on), Best(off), ratio, kTargetRatio, ratio < kTargetRatio ? "PASS" : "MISS");
    return true;
}

// A keep-alive is one "supportSession" hit, or the page-view pair after a long gap: both timed
// on the calling thread, the first hit (which opens the session and the connection) apart.
void BenchKeepAlive()
{
    GoogleAnalytics4 client("01234567-89AB-CDEF-0123-456789ABCDEF", 1, false);
    client.SetAppName("Copper_Glen");
    client.SetAppVersion("1.3.0");
    std::vector<double> events, pageViews;
    double first = 0;
    for (int i = 0; i <= kKeepAlives; ++i)
    {
        const double start = BenchNowMs();
        client.SendEvent("supportSession");
        const double middle = BenchNowMs();
        client.SendPageView("Copper_Glen/Screensaver");
        const double end = BenchNowMs();
        if (i == 0)
        {
            first = middle - start;
            continue;
        }
        events.push_back(middle - start);
        pageViews.push_back(end - middle);
    }
    const double worst = std::max(Median(events), Median(pageViews));
    std::printf("  keep-alive on the main thread: first hit %.3f ms; then median %.3f ms "
                "(\"supportSession\"), %.3f ms (page-view pair); target: < %.1f ms: %s\n",
                first, Median(events), Median(pageViews), kTargetKeepAliveMs,
                worst < kTargetKeepAliveMs ? "PASS" : "MISS");
}
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = argc > 1 ? argv[1] : ".";
    const std::string program = directory + "\\" + kProgram;
    SetEnvironmentVariableA("COPPERGLEN_PROMPT_LOG", "1");

    SilentCollector collector;
    if (!collector.Port())
    {
        std::printf("AnalyticsBench: no listening socket\n");
        return 1;
    }
    SavedMakerValue host("AnalyticsHost");
    SavedMakerValue::WriteText("AnalyticsHost", FormatString("localhost:%d", collector.Port()));
    SavedMakerValue disable("DisableAnalytics");

    std::printf("AnalyticsBench: %s %s against a collector that never answers, %d runs each\n",
                kProgram, kArguments, kRunsEach);
    std::fflush(stdout);
    const bool ran = BenchFirstFrame(program);
    BenchKeepAlive();
    return ran ? 0 : 1;
}
