// Wallpaper benchmark: the city as an animated wallpaper behind the desktop icons, in this
// process with shell windows of its own and desktop composition reported on, for ten seconds
// running and then ten seconds paused by a screensaver (the pause event, with the screensaver's
// mutex held): the frames drawn and the process's processor time in each phase.
//   WallpaperBench.exe DIRECTORY     DIRECTORY holds the renderer as the build installs it
#include "BenchClock.h"
#include "D3DApplication/DesktopComposition.h"
#include "FakeShellWindows.h"
#include "city/CopperGlen.h"

#include <cstdio>
#include <string>

namespace
{
const double kPhaseMs = 10000.0;
// Paused, the wallpaper may cost at most this share of its running processor time.
const double kPausedShareTarget = 0.05;

class ComposedDesktop : public DesktopComposition::Api
{
public:
    HRESULT IsCompositionEnabled(BOOL* enabled) override
    {
        *enabled = TRUE;
        return S_OK;
    }
    HRESULT EnableComposition(UINT) override { return S_OK; }
};

double ProcessorMs()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return -1.0;
    auto ms = [](const FILETIME& t)
    { return ((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0; };
    return ms(kernel) + ms(user);
}

struct Phase
{
    DWORD frames = 0;
    double processorMs = 0;
};

class WallpaperBench : public CopperGlen
{
public:
    WallpaperBench() : CopperGlen("/w") {}

    bool Start(const std::string& directory)
    {
        return SetCurrentDirectoryA(directory.c_str()) &&
               SUCCEEDED(Create(GetModuleHandleA(nullptr))) && !HasPendingExit();
    }

    void PostFrame() override
    {
        CopperGlen::PostFrame();
        ++m_dwFrames;
    }

    // Every idle pass: the phases change here, on the loop's own thread.
    void PollEvents() override
    {
        CopperGlen::PollEvents();
        if (m_dwFrames == 0)
            return;
        const double now = BenchNowMs();
        if (m_nPhase == 0)
            BeginPhase(now);
        if (now - m_fPhaseStart < kPhaseMs)
            return;
        if (m_nPhase == 1)
        {
            EndPhase(running);
            BeginPhase(now);
            PauseForScreensaver();
            return;
        }
        EndPhase(paused);
        RequestClose(GetMainWindow());
    }

    Phase running, paused;
    bool pauseSignalled = false;

private:
    void BeginPhase(double now)
    {
        ++m_nPhase;
        m_fPhaseStart = now;
        m_dwPhaseFrames = m_dwFrames;
        m_fPhaseProcessor = ProcessorMs();
    }

    void EndPhase(Phase& phase)
    {
        phase.frames = m_dwFrames - m_dwPhaseFrames;
        phase.processorMs = ProcessorMs() - m_fPhaseProcessor;
    }

    // A screensaver sets the wallpaper's pause event and holds its mutex while it runs.
    void PauseForScreensaver()
    {
        m_hScreensaverMutex = CreateMutexA(nullptr, TRUE, "Vantorelle Screensaver mutex");
        HANDLE pause =
            OpenEventA(EVENT_MODIFY_STATE, FALSE, "Vantorelle Animated Wallpaper pause event");
        if (pause)
        {
            pauseSignalled = SetEvent(pause) != FALSE;
            CloseHandle(pause);
        }
    }

    DWORD m_dwFrames = 0;
    DWORD m_dwPhaseFrames = 0;
    int m_nPhase = 0;
    double m_fPhaseStart = 0;
    double m_fPhaseProcessor = 0;
    HANDLE m_hScreensaverMutex = nullptr;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::printf("usage: WallpaperBench DIRECTORY\n");
        return 2;
    }
    ComposedDesktop composed;
    DesktopComposition::SetApi(&composed);
    FakeShellWindows::Create(true, nullptr);
    WallpaperBench* bench = new WallpaperBench();
    if (!bench->Start(argv[1]))
    {
        std::printf("WallpaperBench: the wallpaper could not start from %s\n", argv[1]);
        return 1;
    }
    bench->Finish(bench->Run());
    const Phase running = bench->running;
    const Phase paused = bench->paused;
    const bool signalled = bench->pauseSignalled;
    delete bench;

    std::printf("WallpaperBench: the city as a wallpaper, %.0f s running then %.0f s paused\n",
                kPhaseMs / 1000, kPhaseMs / 1000);
    std::printf("  running: %lu frames, %.0f ms of processor time\n",
                static_cast<unsigned long>(running.frames), running.processorMs);
    std::printf("  paused:  %lu frames, %.0f ms of processor time%s\n",
                static_cast<unsigned long>(paused.frames), paused.processorMs,
                signalled ? "" : " (the pause event was not found)");
    const double share = running.processorMs > 0 ? paused.processorMs / running.processorMs : 1;
    std::printf("  paused processor time is %.1f %% of running (target: 0 frames and under "
                "%.0f %%): %s\n",
                share * 100, kPausedShareTarget * 100,
                paused.frames == 0 && share < kPausedShareTarget ? "met" : "NOT met");
    return 0;
}
