// Frame-cost benchmark: the city drawn uncapped from a held camera for a run of frames, against
// a bare Direct3D 9 loop in the same program that replays one recorded engine frame -- the same
// buffers, shaders, textures, states, constants and draws -- with no engine around it; and the
// working set after the first frame.
#include "CityBench.h"
#include "Support/FrameRecording.h"
#include "Support/RecordingDevice.h"
#include "Support/RecordingDirect3D.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

namespace
{
const int kWarmFrames = 20;
const int kWarmReplays = 5;
const int kRounds = 5;
const int kRoundFrames = 100;
const double kTargetRatio = 1.3;
const double kTargetWorkingSetMegabytes = 200.0;

bool g_bDirect3DWrapped = false;
} // namespace

// The application's Direct3D object comes from here: the linker meets this program's own
// definition of the entry before the import library's. Every device the application creates
// then goes through a RecordingDevice, with no hook inside the engine.
extern "C" IDirect3D9* WINAPI Direct3DCreate9(UINT version)
{
    typedef IDirect3D9*(WINAPI * Create)(UINT);
    HMODULE library = LoadLibraryA("d3d9.dll");
    const Create create = library ? reinterpret_cast<Create>(reinterpret_cast<void*>(
                                        GetProcAddress(library, "Direct3DCreate9")))
                                  : nullptr;
    IDirect3D9* direct3D = create ? create(version) : nullptr;
    if (!direct3D)
        return nullptr;
    g_bDirect3DWrapped = true;
    return new RecordingDirect3D(direct3D);
}

int main(int argc, char** argv)
{
    const std::string directory = argc > 1 ? argv[1] : ".";
    const double startWorkingSet = WorkingSetMegabytes();
    CityBench app;
    if (!app.Start(directory) || !g_bDirect3DWrapped)
    {
        std::printf("FrameCostBench: the city could not start from %s\n", directory.c_str());
        return 1;
    }
    RecordingDevice* device = static_cast<RecordingDevice*>(app.GetDevice());

    double workingSet = 0;
    app.onFirstFrame = [&workingSet] { workingSet = WorkingSetMegabytes(); };

    // Warm frames, one frame recorded, then rounds that time the engine's frames and then as
    // many replays; the best round of each counts, the one least disturbed by the rest of the
    // machine. All of it runs inside the loop, while every resource the frame uses is alive.
    FrameRecording recording;
    IDirect3DDevice9* real = device->GetRealDevice();
    int frames = 0, roundFrames = 0, rounds = 0;
    double roundStart = -1.0;
    double engineMs = std::numeric_limits<double>::infinity(), bareMs = engineMs;
    std::string recorded, others;
    app.onHeldFrame = [&]() -> bool
    {
        if (++frames == kWarmFrames)
            device->RecordNextFrame(&recording);
        if (frames <= kWarmFrames || !recording.IsComplete())
            return true;
        if (roundStart < 0)
            roundStart = BenchNowMs();
        if (roundFrames++ < kRoundFrames)
            return true;
        engineMs = std::min(engineMs, (BenchNowMs() - roundStart) / kRoundFrames);
        for (int i = 0; i < kWarmReplays; ++i)
            recording.Replay(real);
        const double bareStart = BenchNowMs();
        for (int i = 0; i < kRoundFrames; ++i)
            recording.Replay(real);
        bareMs = std::min(bareMs, (BenchNowMs() - bareStart) / kRoundFrames);
        roundFrames = 0;
        roundStart = -1.0;
        if (++rounds < kRounds)
            return true;
        recorded = std::to_string(recording.GetCallCount()) + " calls, " +
                   std::to_string(recording.GetDrawCount()) + " draws, " +
                   std::to_string(recording.GetPrimitiveCount()) + " primitives";
        for (const auto& entry : recording.GetOtherCalls())
            others += " " + entry.first + " " + std::to_string(entry.second);
        // The held objects go back before the device does.
        recording.Clear();
        return false;
    };
    app.RunFrames();

    const D3DSURFACE_DESC& target = app.GetBackBufferDesc();
    std::printf("FrameCostBench: %s %ux%u, scene clock held at %.0f s, best of %d rounds of %d "
                "frames each\n",
                app.IsWindowed() ? "windowed" : "full-screen", target.Width, target.Height,
                CityBench::kHeldSceneTime, kRounds, kRoundFrames);
    if (recorded.empty())
    {
        std::printf("  no frame was recorded: the run ended after %d held frames\n", frames);
        return 1;
    }
    std::printf("  recorded frame: %s\n", recorded.c_str());
    if (!others.empty())
        std::printf("  device calls of the frame not replayed (queries, resource work):%s\n",
                    others.c_str());
    const double ratio = engineMs / bareMs;
    std::printf("  engine: %.3f ms a frame; bare replay: %.3f ms a frame\n", engineMs, bareMs);
    std::printf("  ratio engine/bare: %.2f; target: ratio <= %.1f: %s\n", ratio, kTargetRatio,
                ratio <= kTargetRatio ? "PASS" : "MISS");
    std::printf("  working set after the first frame: %.1f MB (at the program's start %.1f MB); "
                "target: < %.0f MB: %s\n",
                workingSet, startWorkingSet, kTargetWorkingSetMegabytes,
                workingSet > 0 && workingSet < kTargetWorkingSetMegabytes ? "PASS" : "MISS");
    return 0;
}
