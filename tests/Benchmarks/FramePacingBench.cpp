// Frame-pacing benchmark: the renderer's own loop for ten seconds of real time at the 25 fps
// limit, with the median and 99th-percentile interval between presented frames.
#include "city/CopperGlen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
const DWORD kRunMilliseconds = 10000;
const float kFrameRateLimit = 25.0f;
const double kTargetMs = 1000.0 / kFrameRateLimit;
const double kToleranceMs = 2.0;

int64_t CounterNow()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// The city scene, stamping the moment each frame is let through: the loop presents at once.
class PacingApp : public CopperGlen
{
public:
    PacingApp() : CopperGlen("") {}

    bool IsFrameDue() override
    {
        const bool due = CopperGlen::IsFrameDue();
        if (due)
            stamps.push_back(CounterNow());
        return due;
    }

    std::vector<int64_t> stamps;
};

// Nearest rank: the smallest interval that the given share of all intervals does not exceed.
double Percentile(const std::vector<double>& sorted, double share)
{
    const size_t rank = static_cast<size_t>(std::ceil(share * sorted.size()));
    return sorted[std::max<size_t>(rank, 1) - 1];
}

double Median(const std::vector<double>& sorted)
{
    const size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

// The scene pack is looked for in the working directory among other places; the renderer
// refuses to start without one, and the empty city needs nothing from it.
bool EnterDirectoryWithEmptyPack()
{
    char temp[MAX_PATH] = {};
    if (!GetTempPathA(sizeof(temp), temp))
        return false;
    const std::string directory = std::string(temp) + "CopperGlenFramePacingBench";
    CreateDirectoryA(directory.c_str(), nullptr);
    const std::string pack = directory + "\\copperglen.sss";
    HANDLE file = CreateFileA(pack.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return SetCurrentDirectoryA(directory.c_str()) != FALSE;
}
} // namespace

int main()
{
    if (!EnterDirectoryWithEmptyPack())
    {
        printf("FramePacingBench: no working directory with a scene pack\n");
        return 1;
    }
    PacingApp app;
    if (FAILED(app.Create(GetModuleHandleA(nullptr))))
    {
        printf("FramePacingBench: the renderer could not start\n");
        return 1;
    }
    // Measured against one period whatever the monitor's refresh rate or the settings say.
    app.SetFrameRateLimit(kFrameRateLimit);
    printf("FramePacingBench: %s %ux%u device, limit %.0f fps, %.0f s of real time\n",
           app.IsWindowed() ? "windowed" : "full-screen", app.GetBackBufferDesc().Width,
           app.GetBackBufferDesc().Height, app.GetFrameRateLimit(), kRunMilliseconds / 1000.0);

    const HWND window = app.GetMainWindow();
    std::thread closer(
        [window]
        {
            Sleep(kRunMilliseconds);
            PostMessageA(window, WM_CLOSE, 0, 0);
        });
    const INT exitCode = app.Run();
    closer.join();
    app.Finish(exitCode);

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> intervals;
    for (size_t i = 1; i < app.stamps.size(); ++i)
        intervals.push_back((app.stamps[i] - app.stamps[i - 1]) * 1000.0 /
                            static_cast<double>(frequency.QuadPart));
    printf("  frames presented: %zu\n", app.stamps.size());
    if (intervals.empty())
    {
        printf("  no intervals to measure\n");
        return 1;
    }
    std::sort(intervals.begin(), intervals.end());
    const double median = Median(intervals), p99 = Percentile(intervals, 0.99);
    const bool met = std::fabs(p99 - kTargetMs) <= kToleranceMs;
    printf("  present-to-present interval: median %.2f ms, p99 %.2f ms (min %.2f, max %.2f)\n",
           median, p99, intervals.front(), intervals.back());
    printf("  target: p99 within %.0f ms of %.0f ms: %s\n", kToleranceMs, kTargetMs,
           met ? "met" : "NOT met");
    return 0;
}
