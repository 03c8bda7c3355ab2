// CityBench: start-up, the uncapped loop and the held scene clock.
#include "CityBench.h"

#include "Utils/Timer.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>

bool CityBench::Start(const std::string& directory)
{
    if (!SetCurrentDirectoryA(directory.c_str()))
        return false;
    return SUCCEEDED(Create(GetModuleHandleA(nullptr))) && !HasPendingExit();
}

bool CityBench::StartScene(const std::string& directory, const char* program, const char* scene)
{
    if (Start(directory) && GetMainScene())
        return true;
    std::printf("%s: the %s could not start from %s\n", program, scene, directory.c_str());
    return false;
}

void CityBench::RunFrames()
{
    Finish(Run());
}

CityBench::ModeTimes
CityBench::RunAlternatingRounds(int warmFrames, int roundFrames, int rounds,
                                const std::function<void(int round)>& beforeRound, int modes,
                                const std::function<void()>& eachFrame)
{
    ModeTimes times;
    times.best.assign(modes, 1e30);
    int frame = 0, round = 0;
    double start = 0;
    onHeldFrame = [&]() -> bool
    {
        if (frame == warmFrames)
            start = BenchNowMs();
        if (frame < warmFrames + roundFrames)
        {
            if (eachFrame)
                eachFrame();
            ++frame;
            return true;
        }
        double& best = times.best[round % modes];
        best = std::min(best, BenchNowMs() - start);
        if (++round == rounds)
            return false;
        beforeRound(round);
        frame = 0;
        return true;
    };
    RunFrames();
    onHeldFrame = nullptr;
    return times;
}

bool CityBench::IsFrameDue()
{
    // Never the limiter: the measured frames follow one another as fast as they are drawn.
    if (m_bDone)
        return false;
    if (!m_bFirstFrameSeen)
    {
        m_bFirstFrameSeen = true;
        if (onFirstFrame)
            onFirstFrame();
    }
    if (!onHeldFrame)
    {
        // Nothing to measure on a settled picture: the first frame ends the run.
        m_bDone = true;
        RequestClose(GetMainWindow());
        return true;
    }
    if (!m_bClockHeld)
    {
        if (GetTimer()->GetTime() < kHeldSceneTime)
            return true;
        // From here on every frame draws the same picture from the same camera.
        GetTimer()->Pause();
        m_bClockHeld = true;
    }
    if (onHeldFrame())
        return true;
    m_bDone = true;
    RequestClose(GetMainWindow());
    return false;
}

int CityBench::ReadSettings()
{
    const int result = CopperGlen::ReadSettings();
    // The measured loop waits for no vertical blank either.
    m_bVSync = false;
    return result;
}

double WorkingSetMegabytes()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        return -1.0;
    return counters.WorkingSetSize / 1048576.0;
}
