// A benchmark's run of the renderer program as a process of its own, logging into a folder of
// the run's own as in the renderer's tests, and the log's time stamps read against its launch.
#pragma once

#include "Support/MakerValues.h"
#include "Utils/Utils.h"

#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

struct LoggedRun
{
    bool ended = false;  // within the time-out
    double launchMs = 0; // the launch, in ms of the day
    std::string log;     // empty when none was written
};

inline double MsOfDay(const SYSTEMTIME& time)
{
    return ((time.wHour * 60.0 + time.wMinute) * 60.0 + time.wSecond) * 1000.0 + time.wMilliseconds;
}

// The stamp of the first log line holding the text, in ms of the day; negative when absent.
inline double StampOf(const std::string& log, const char* text)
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

// The time from the launch to the stamp, across midnight if need be; negative without a stamp.
inline double Since(double launch, double stamp)
{
    const double kMsADay = 86400000.0;
    if (stamp < 0)
        return -1.0;
    return stamp >= launch ? stamp - launch : stamp + kMsADay - launch;
}

inline void RemoveRunDirectory(const std::string& directory)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE)
    {
        do
        {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((directory + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(directory.c_str());
}

// Runs "program arguments" in the temporary folder's subfolder folderName, which holds its log
// and is removed afterwards; a run that outlives the time-out is ended.
inline LoggedRun RunLogged(const std::string& program, const char* arguments,
                           const std::string& folderName, const char* logName, DWORD timeoutMs)
{
    LoggedRun run;
    char temp[MAX_PATH] = {};
    if (!GetTempPathA(sizeof(temp), temp))
        return run;
    const std::string directory = std::string(temp) + folderName;
    CreateDirectoryA(directory.c_str(), nullptr);
    {
        SavedMakerValue logDirectory("LogsRootDir");
        SavedMakerValue::WriteText("LogsRootDir", directory);
        std::string command = "\"" + program + "\" " + arguments;
        std::vector<char> line(command.begin(), command.end());
        line.push_back(0);
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        SYSTEMTIME launch;
        GetLocalTime(&launch);
        run.launchMs = MsOfDay(launch);
        // Detached: the renderer must not touch this program's console output.
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                           directory.c_str(), &startup, &process))
        {
            run.ended = WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
            if (!run.ended)
                TerminateProcess(process.hProcess, 1);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        ReadWholeFile((directory + "\\" + logName).c_str(), run.log);
    }
    RemoveRunDirectory(directory);
    return run;
}
