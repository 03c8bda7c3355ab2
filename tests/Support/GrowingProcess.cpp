// Test helper that leaks on purpose, for the soak's probe to be checked against: every 100 ms it
// commits and touches 64 KB and opens an event, for the given number of seconds.
// Usage: GrowingProcess.exe SECONDS. Exits 0.
#include <cstdlib>
#include <cstring>
#include <windows.h>

int main(int argc, char** argv)
{
    const int ticks = (argc > 1 ? atoi(argv[1]) : 30) * 10;
    const SIZE_T kBlock = 64 * 1024;
    for (int i = 0; i < ticks; ++i)
    {
        if (void* block = VirtualAlloc(nullptr, kBlock, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))
            memset(block, 1, kBlock);
        CreateEventA(nullptr, FALSE, FALSE, nullptr);
        Sleep(100);
    }
    return 0;
}
