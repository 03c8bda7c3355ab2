// Test helper that looks at a running renderer from outside: ends it the ways the system does
// (its named quit event, WM_CLOSE to its window), lists what a run left behind, and samples its
// memory, handles and GUI objects for the soak.
//   ProcessProbe.exe signal EVENT                 sets a named event; 0 when it existed
//   ProcessProbe.exe close CLASS [SECONDS]        posts WM_CLOSE to the top-level window of that
//                                                 class, waiting for it; 0 when posted
//   ProcessProbe.exe leftovers KIND:NAME...       prints each of process:IMAGE, window:CLASS,
//                                                 mutex:NAME, event:NAME still there; 0 if none
//   ProcessProbe.exe sample IMAGE SECONDS INTERVAL
//                                                 waits up to 60 s for the process, then prints a
//                                                 line every INTERVAL seconds until it ends or
//                                                 SECONDS have passed; 0 when it was sampled
// Bad arguments exit 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

namespace
{
// The first process whose executable file is IMAGE (case aside), or 0.
DWORD FindProcess(const char* image)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    DWORD found = 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot, &entry); more && !found;
         more = Process32Next(snapshot, &entry))
    {
        if (lstrcmpiA(entry.szExeFile, image) == 0)
            found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

// Under Wine another process's handle count reads 0; its entries in the system's handle table
// are counted instead.
struct SystemHandleEntry
{
    ULONG ownerProcessId;
    BYTE objectType;
    BYTE flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};

struct SystemHandleTable
{
    ULONG count;
    SystemHandleEntry entries[1];
};

DWORD CountHandlesInSystemTable(DWORD processId)
{
    using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return 0;
    const ULONG kSystemHandleInformation = 16;
    const LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
    std::vector<BYTE> buffer(1 << 20);
    LONG status = kInfoLengthMismatch;
    for (int attempt = 0; attempt < 8 && status == kInfoLengthMismatch; ++attempt)
    {
        ULONG needed = 0;
        status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                       &needed);
        if (status == kInfoLengthMismatch)
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
    }
    if (status < 0)
        return 0;
    const auto* table = reinterpret_cast<const SystemHandleTable*>(buffer.data());
    DWORD count = 0;
    for (ULONG i = 0; i < table->count; ++i)
    {
        if (table->entries[i].ownerProcessId == processId)
            ++count;
    }
    return count;
}

// Under Wine another process's private usage reads 0; its committed private regions are summed
// instead, which is what the figure counts.
unsigned long long SumPrivateCommit(HANDLE process)
{
    unsigned long long total = 0;
    MEMORY_BASIC_INFORMATION region = {};
    for (const BYTE* address = nullptr;
         VirtualQueryEx(process, address, &region, sizeof(region)) == sizeof(region);
         address = static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize)
    {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += region.RegionSize;
    }
    return total;
}

int Signal(const char* name)
{
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    if (!event)
        return 1;
    const BOOL set = SetEvent(event);
    CloseHandle(event);
    return set ? 0 : 1;
}

int Close(const char* windowClass, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i)
    {
        if (HWND window = FindWindowA(windowClass, nullptr))
            return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
        Sleep(100);
    }
    return 1;
}

bool IsLeft(const std::string& kind, const char* name)
{
    HANDLE handle = nullptr;
    if (kind == "process")
        return FindProcess(name) != 0;
    if (kind == "window")
        return FindWindowA(name, nullptr) != nullptr;
    if (kind == "mutex")
        handle = OpenMutexA(SYNCHRONIZE, FALSE, name);
    else if (kind == "event")
        handle = OpenEventA(SYNCHRONIZE, FALSE, name);
    if (handle)
        CloseHandle(handle);
    return handle != nullptr;
}

int Leftovers(int count, char** items)
{
    int left = 0;
    for (int i = 0; i < count; ++i)
    {
        const char* colon = strchr(items[i], ':');
        const std::string kind = colon ? std::string(items[i], colon - items[i]) : std::string();
        if (kind != "process" && kind != "window" && kind != "mutex" && kind != "event")
            return 2;
        if (IsLeft(kind, colon + 1))
        {
            printf("left behind: %s\n", items[i]);
            ++left;
        }
    }
    fflush(stdout);
    return left ? 1 : 0;
}

int Sample(const char* image, int seconds, int interval)
{
    DWORD id = 0;
    for (int i = 0; i < 600 && !id; ++i)
    {
        id = FindProcess(image);
        if (!id)
            Sleep(100);
    }
    HANDLE process =
        id ? OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, id)
           : nullptr;
    if (!process)
    {
        printf("no process %s\n", image);
        return 1;
    }
    printf("seconds working_set private_bytes handles gdi_objects user_objects\n");
    const DWORD start = GetTickCount();
    for (int n = 0;; ++n)
    {
        PROCESS_MEMORY_COUNTERS_EX memory = {};
        memory.cb = sizeof(memory);
        DWORD handles = 0;
        if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                  sizeof(memory)) ||
            !GetProcessHandleCount(process, &handles))
            break;
        if (!handles)
            handles = CountHandlesInSystemTable(id);
        const unsigned long long privateBytes =
            memory.PrivateUsage ? memory.PrivateUsage : SumPrivateCommit(process);
        printf("%.1f %llu %llu %lu %lu %lu\n", (GetTickCount() - start) / 1000.0,
               static_cast<unsigned long long>(memory.WorkingSetSize), privateBytes,
               static_cast<unsigned long>(handles),
               static_cast<unsigned long>(GetGuiResources(process, GR_GDIOBJECTS)),
               static_cast<unsigned long>(GetGuiResources(process, GR_USEROBJECTS)));
        fflush(stdout);
        if ((n + 1) * interval > seconds)
            break;
        // On a grid from the start, however long one sample takes.
        const DWORD next = static_cast<DWORD>((n + 1) * interval) * 1000;
        const DWORD now = GetTickCount() - start;
        if (WaitForSingleObject(process, next > now ? next - now : 0) == WAIT_OBJECT_0)
            break;
    }
    CloseHandle(process);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string command = argv[1];
    if (command == "signal" && argc == 3)
        return Signal(argv[2]);
    if (command == "close" && (argc == 3 || argc == 4))
        return Close(argv[2], argc == 4 ? atoi(argv[3]) : 30);
    if (command == "leftovers")
        return Leftovers(argc - 2, argv + 2);
    if (command == "sample" && argc == 5)
    {
        const int interval = atoi(argv[4]);
        return interval > 0 ? Sample(argv[2], atoi(argv[3]), interval) : 2;
    }
    return 2;
}
