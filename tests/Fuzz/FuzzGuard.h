// The driver's guard around each input: crash handlers and a watchdog thread that report an
// input which kills or stalls the process, and the accounting of what the input allocates.
#pragma once

#include <cstdint>

namespace Fuzz
{

enum class FailureKind
{
    Crash,
    Exception,
    Hang,
    OverLimit
};

const char* FailureName(FailureKind kind);

// Told of the failure that ends the process: a crash, a hang or a runaway of private bytes. It
// runs on the watchdog thread while the input's thread is stopped or stuck, so it must not take
// the heap's or the log's lock; the process is ended when it returns.
class FatalReporter
{
public:
    virtual void OnFatal(FailureKind kind, const char* detail) = 0;

protected:
    ~FatalReporter() = default;
};

struct GuardLimits
{
    uint32_t TimeLimitMs = 10000;
    // Live bytes from operator new, counted from the input's start.
    uint64_t AllocationLimit = 512ull << 20;
    // Private bytes of the whole process, counted from the guard's installation.
    uint64_t PrivateBytesLimit = 1536ull << 20;
};

// The exit code of a process the guard ended: tools/fuzz starts the driver again after it.
constexpr int kFatalExitCode = 3;

// Once, before the first input.
void InstallGuard(const GuardLimits& limits, FatalReporter* reporter);
// Around each input: the time limit and the allocation budget start at BeginInput; EndInput
// says whether an allocation was refused for going past the budget.
void BeginInput();
bool EndInput();
// Whether the running input has gone past its allocation budget.
bool AllocationLimitHit();

} // namespace Fuzz
