// Start-up benchmark: the renderer program started as a process in its testing mode, timed from
// the moment it is launched to its first frame (the video-memory lines the first frame writes
// just before it is presented), with its first log line and InitScene's end on the way; the best
// of a few runs.
//   StartupBench.exe DIRECTORY     DIRECTORY holds the renderer as the build installs it
#include "RunDirectory.h"
#include "Support/MakerValues.h"
#include "Utils/Utils.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

namespace
{
const char* const kProgram = "Copper Glen 3D Screensaver.exe";
const char* const kLogName = "Copper Glen.log";
const char* const kLogDirectoryValue = "LogsRootDir";
// One screenshot after a second of scene time, then the run ends by itself.
const char* const kArguments = "/TESTINGMODE=1,1,1";
const char* const kFirstFrameLine = "Total video memory used";
const char* const kSceneReadyLine = "InitScene() finished.";
const int kRuns = 3;
const DWORD kRunTimeoutMs = 120000;
const double kTargetMs = 2000.0;
const double kMsADay = 86400000.0;

double MsOfDay(const SYSTEMTIME& time)
{
    return ((time.wHour * 60.0 + time.wMinute) * 60.0 + time.wSecond) * 1000.0 + time.wMilliseconds;
}

// The stamp of the first log line holding the text, in ms of the day; negative when absent.
double StampOf(const std::string& log, const char* text)
{
    const size_t found = log.find(text);
    if (found == std::string::npos)
        return -1.0;
    const size_t lineStart = log.rfind('\n', found);
    unsigned hour, minute, second, millisecond;
    if (std::sscanf(log.c_str() + (lineStart == std::string::npos ? 0 : lineStart + 1),
                    "%u:%u:%u:%u - ", &hour, &minute, &second, &millisecond) != 4)
        return -1.0;
    return ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond;
}

// The time from the launch to the stamp, across midnight if need be.
double Since(double launch, double stamp)
{
    if (stamp < 0)
        return -1.0;
    return stamp >= launch ? stamp - launch : stamp + kMsADay - launch;
}

struct RunTimes
{
    // The log's first line: the process is up and running its own code.
    double firstLine = -1.0;
    double sceneReady = -1.0;
    double firstFrame = -1.0;
};

bool TimeOneRun(const std::string& program, int run, RunTimes& times)
{
    char temp[MAX_PATH] = {};
    if (!GetTempPathA(sizeof(temp), temp))
        return false;
    const std::string directory =
        std::string(temp) + "CopperGlenStartupBench" + std::to_string(run);
    CreateDirectoryA(directory.c_str(), nullptr);
    bool ended = false;
    {
        // The log goes to a directory of the run's own, as in the renderer's tests.
        SavedMakerValue logDirectory(kLogDirectoryValue);
        SavedMakerValue::WriteText(kLogDirectoryValue, directory);
        std::string command = "\"" + program + "\" " + kArguments;
        std::vector<char> line(command.begin(), command.end());
        line.push_back(0);
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        SYSTEMTIME launch;
        GetLocalTime(&launch);
        // Detached: the renderer must not touch this program's console output.
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                           directory.c_str(), &startup, &process))
        {
            ended = WaitForSingleObject(process.hProcess, kRunTimeoutMs) == WAIT_OBJECT_0;
            if (!ended)
                TerminateProcess(process.hProcess, 1);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        std::string log;
        if (ReadWholeFile((directory + "\\" + kLogName).c_str(), log))
        {
            const double start = MsOfDay(launch);
            times.firstLine = Since(start, StampOf(log, ""));
            times.sceneReady = Since(start, StampOf(log, kSceneReadyLine));
            times.firstFrame = Since(start, StampOf(log, kFirstFrameLine));
        }
    }
    RemoveRunDirectory(directory);
    return ended && times.firstFrame >= 0;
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
