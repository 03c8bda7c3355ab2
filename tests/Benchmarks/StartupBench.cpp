// Start-up benchmark: the renderer program started as a process in its testing mode, timed from
// the moment it is launched to its first frame (the video-memory lines the first frame writes
// just before it is presented), with its first log line and InitScene's end on the way; the best
// of a few runs.
//   StartupBench.exe DIRECTORY     DIRECTORY holds the renderer as the build installs it
#include "RendererLaunch.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

namespace
{
const char* const kProgram = "Copper Glen 3D Screensaver.exe";
const char* const kLogName = "Copper Glen.log";
// One screenshot after a second of scene time, then the run ends by itself.
const char* const kArguments = "/TESTINGMODE=1,1,1";
const char* const kFirstFrameLine = "Total video memory used";
const char* const kSceneReadyLine = "InitScene() finished.";
const int kRuns = 3;
const DWORD kRunTimeoutMs = 120000;
const double kTargetMs = 2000.0;

struct RunTimes
{
    // The log's first line: the process is up and running its own code.
    double firstLine = -1.0;
    double sceneReady = -1.0;
    double firstFrame = -1.0;
};

bool TimeOneRun(const std::string& program, int run, RunTimes& times)
{
    const LoggedRun logged =
        RunLogged(program, kArguments, "CopperGlenStartupBench" + std::to_string(run), kLogName,
                  kRunTimeoutMs);
    times.firstLine = Since(logged.launchMs, StampOf(logged.log, ""));
    times.sceneReady = Since(logged.launchMs, StampOf(logged.log, kSceneReadyLine));
    times.firstFrame = Since(logged.launchMs, StampOf(logged.log, kFirstFrameLine));
    return logged.ended && times.firstFrame >= 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = argc > 1 ? argv[1] : ".";
    const std::string program = directory + "\\" + kProgram;
    // A prompt the renderer would show is logged instead, so that no run waits on a dialog.
    SetEnvironmentVariableA("COPPERGLEN_PROMPT_LOG", "1");

    std::printf("StartupBench: %s %s, %d runs\n", kProgram, kArguments, kRuns);
    std::fflush(stdout);
    std::vector<double> firstFrames;
    for (int run = 1; run <= kRuns; ++run)
    {
        RunTimes times;
        if (!TimeOneRun(program, run, times))
        {
            std::printf("  run %d: no first frame in the log (is %s there?)\n", run,
                        program.c_str());
            continue;
        }
        std::printf("  run %d: first log line at %.0f ms, InitScene finished at %.0f ms, first "
                    "frame at %.0f ms\n",
                    run, times.firstLine, times.sceneReady, times.firstFrame);
        firstFrames.push_back(times.firstFrame);
    }
    if (firstFrames.empty())
        return 1;
    const double best = *std::min_element(firstFrames.begin(), firstFrames.end());
    std::printf("  launch to first presented frame: best %.0f ms; target: < %.0f ms: %s\n", best,
                kTargetMs, best < kTargetMs ? "PASS" : "MISS");
    return 0;
}
