// Test helper that crashes a running program from outside, as a fault of its own would:
//   CrashProbe.exe TITLE   waits up to 30 s for a visible top-level window whose title starts
//                          with TITLE, then starts a thread in its process at an invalid
//                          address; prints "pid=N" (exit 1: no window, 2: no thread)
#include <cstdio>
#include <cstring>
#include <windows.h>

namespace
{
struct Search
{
    const char* title;
    DWORD processId;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM data)
{
    Search* search = reinterpret_cast<Search*>(data);
    char text[512] = {};
    GetWindowTextA(window, text, sizeof(text));
    if (!IsWindowVisible(window) || strncmp(text, search->title, strlen(search->title)) != 0)
        return TRUE;
    GetWindowThreadProcessId(window, &search->processId);
    return FALSE;
}

DWORD FindProcess(const char* title)
{
    for (int i = 0; i < 300; ++i)
    {
        Search search = {title, 0};
        EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.processId)
            return search.processId;
        Sleep(100);
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: CrashProbe.exe TITLE\n");
        return 3;
    }
    const DWORD processId = FindProcess(argv[1]);
    if (!processId)
        return 1;
    printf("pid=%lu\n", static_cast<unsigned long>(processId));
    fflush(stdout);
    HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION |
                                     PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ,
                                 FALSE, processId);
    if (!process)
        return 2;
    // Nothing is mapped at this address: the new thread faults at its first instruction.
    HANDLE thread = CreateRemoteThread(
        process, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(0x10), nullptr, 0, nullptr);
    CloseHandle(process);
    if (!thread)
        return 2;
    CloseHandle(thread);
    return 0;
}
