// The guard: the last-chance exception filter, the stack-overflow and abort handlers and the
// terminate handler hand the failure to a watchdog thread, which also times each input and
// watches the private bytes; operator new counts live bytes so that one input's runaway
// allocation is refused and reported without ending the run. Job-object memory limits are
// accepted by Wine but not enforced, hence the counting.
#include "FuzzGuard.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <malloc.h>
#include <new>

namespace Fuzz
{
namespace
{
GuardLimits g_Limits;
FatalReporter* g_pReporter = nullptr;
HANDLE g_FatalEvent = nullptr;
DWORD g_WatchdogThreadId = 0;

std::atomic<bool> g_InputRunning{false};
std::atomic<uint64_t> g_InputStart{0};
std::atomic<int64_t> g_LiveBytes{0};
std::atomic<int64_t> g_InputBudgetEnd{INT64_MAX};
std::atomic<bool> g_AllocationLimitHit{false};
uint64_t g_PrivateBytesAtStart = 0;

// Filled by the failing thread before it wakes the watchdog.
std::atomic<int> g_FatalKind{-1};
char g_FatalDetail[256];

uint64_t PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(),
                              reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof(counters)))
        return 0;
    // Wine reports no PrivateUsage; PagefileUsage is the same commit charge.
    return std::max<uint64_t>(counters.PrivateUsage, counters.PagefileUsage);
}

[[noreturn]] void Report(FailureKind kind, const char* detail)
{
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true))
    {
        if (g_pReporter)
            g_pReporter->OnFatal(kind, detail);
        TerminateProcess(GetCurrentProcess(), kFatalExitCode);
    }
    for (;;)
        Sleep(INFINITE);
}

// On the failing thread: hand over to the watchdog, whose stack and state are sound.
[[noreturn]] void HandOver(FailureKind kind)
{
    int none = -1;
    if (g_FatalKind.compare_exchange_strong(none, static_cast<int>(kind)) && g_FatalEvent)
        SetEvent(g_FatalEvent);
    if (GetCurrentThreadId() == g_WatchdogThreadId)
        Report(kind, g_FatalDetail);
    for (;;)
        Sleep(INFINITE);
}

LONG WINAPI LastChanceFilter(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    snprintf(g_FatalDetail, sizeof(g_FatalDetail), "exception 0x%08lX at %p",
             static_cast<unsigned long>(record->ExceptionCode), record->ExceptionAddress);
    HandOver(FailureKind::Crash);
}

// A stack overflow leaves too little stack for the last-chance filter to run.
LONG WINAPI StackOverflowHandler(EXCEPTION_POINTERS* pointers)
{
    if (pointers->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW)
        return EXCEPTION_CONTINUE_SEARCH;
    snprintf(g_FatalDetail, sizeof(g_FatalDetail), "stack overflow at %p",
             pointers->ExceptionRecord->ExceptionAddress);
    HandOver(FailureKind::Crash);
}

void AbortHandler(int)
{
    snprintf(g_FatalDetail, sizeof(g_FatalDetail), "abort()");
    HandOver(FailureKind::Crash);
}

void TerminateHandler()
{
    const bool overLimit = g_AllocationLimitHit.load();
    snprintf(g_FatalDetail, sizeof(g_FatalDetail), "%s",
             overLimit ? "allocation past the limit, then std::terminate"
                       : "std::terminate (an exception left a thread or a noexcept function)");
    HandOver(overLimit ? FailureKind::OverLimit : FailureKind::Exception);
}

DWORD WINAPI Watchdog(void*)
{
    char detail[128];
    for (;;)
    {
        if (WaitForSingleObject(g_FatalEvent, 50) == WAIT_OBJECT_0)
            Report(static_cast<FailureKind>(g_FatalKind.load()), g_FatalDetail);
        if (!g_InputRunning.load())
            continue;
        const uint64_t elapsed = GetTickCount64() - g_InputStart.load();
        if (elapsed > g_Limits.TimeLimitMs)
        {
            snprintf(detail, sizeof(detail), "still running after %llu ms",
                     static_cast<unsigned long long>(elapsed));
            Report(FailureKind::Hang, detail);
        }
        const uint64_t privateBytes = PrivateBytes();
        if (privateBytes > g_PrivateBytesAtStart + g_Limits.PrivateBytesLimit)
        {
            snprintf(detail, sizeof(detail), "private bytes %llu MiB",
                     static_cast<unsigned long long>(privateBytes >> 20));
            Report(FailureKind::OverLimit, detail);
        }
    }
}

void* CountedAllocate(size_t size)
{
    if (size > static_cast<size_t>(INT64_MAX) ||
        g_LiveBytes.load() + static_cast<int64_t>(size) > g_InputBudgetEnd.load())
    {
        g_AllocationLimitHit = true;
        return nullptr;
    }
    void* block = malloc(size ? size : 1);
    if (block)
        g_LiveBytes += static_cast<int64_t>(_msize(block));
    return block;
}

void CountedFree(void* block)
{
    if (!block)
        return;
    g_LiveBytes -= static_cast<int64_t>(_msize(block));
    free(block);
}
} // namespace

const char* FailureName(FailureKind kind)
{
    switch (kind)
    {
    case FailureKind::Crash:
        return "crash";
    case FailureKind::Exception:
        return "exception";
    case FailureKind::Hang:
        return "hang";
    case FailureKind::OverLimit:
        return "over-limit";
    }
    return "failure";
}

void InstallGuard(const GuardLimits& limits, FatalReporter* reporter)
{
    g_Limits = limits;
    g_pReporter = reporter;
    g_PrivateBytesAtStart = PrivateBytes();
    g_FatalEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // No error boxes: a run must stay unattended.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(LastChanceFilter);
    AddVectoredExceptionHandler(1, StackOverflowHandler);
    signal(SIGABRT, AbortHandler);
    std::set_terminate(TerminateHandler);
    CreateThread(nullptr, 64 * 1024, Watchdog, nullptr, 0, &g_WatchdogThreadId);
}

void BeginInput()
{
    g_AllocationLimitHit = false;
    g_InputBudgetEnd = g_LiveBytes.load() + static_cast<int64_t>(g_Limits.AllocationLimit);
    g_InputStart = GetTickCount64();
    g_InputRunning = true;
}

bool EndInput()
{
    g_InputRunning = false;
    g_InputBudgetEnd = INT64_MAX;
    return g_AllocationLimitHit.exchange(false);
}

bool AllocationLimitHit()
{
    return g_AllocationLimitHit.load();
}

} // namespace Fuzz

// Every allocation of the driver and the readers it links goes through the count.
void* operator new(size_t size)
{
    void* block = Fuzz::CountedAllocate(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* operator new[](size_t size)
{
    return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return Fuzz::CountedAllocate(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return Fuzz::CountedAllocate(size);
}

void operator delete(void* block) noexcept
{
    Fuzz::CountedFree(block);
}

void operator delete[](void* block) noexcept
{
    Fuzz::CountedFree(block);
}

void operator delete(void* block, size_t) noexcept
{
    Fuzz::CountedFree(block);
}

void operator delete[](void* block, size_t) noexcept
{
    Fuzz::CountedFree(block);
}
