// Test helper: holds a named mutex the way a hung renderer would, until a release file appears.
// Usage: MutexHolder.exe MUTEX-NAME RELEASE-FILE. Exits 0 when released, 2 on bad arguments.
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    HANDLE mutex = CreateMutexA(nullptr, TRUE, argv[1]);
    if (!mutex)
        return 2;
    // Bounded, but past the slowest blocked start on a loaded machine: ending early would read
    // as the renderer having ended the holder. The test releases it as soon as it is done.
    for (int i = 0; i < 6000; ++i)
    {
        if (GetFileAttributesA(argv[2]) != INVALID_FILE_ATTRIBUTES)
            break;
        Sleep(100);
    }
    CloseHandle(mutex);
    return 0;
}
