// The benchmarks' clock: the performance counter in milliseconds.
#pragma once

#include <windows.h>

inline double BenchNowMs()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return now.QuadPart * 1000.0 / static_cast<double>(frequency.QuadPart);
}
