// The machine description of the start-up report: the Windows version text and the processor's
// CPUID description; the report's adapter-memory query is shared with the settings program.
#pragma once

#include "settings/Shared/AdapterRam.h"

#include <string>
#include <windows.h>

// The Windows description ("Microsoft Windows 11 Pro (build 22631), 64-bit") of this machine;
// empty when the version cannot be read.
std::string GetWindowsVersionText();

// The same description from its inputs: the version record, the native processor architecture
// (PROCESSOR_ARCHITECTURE_*), the GetProductInfo type and whether SM_SERVERR2 is set.
std::string DescribeWindowsVersion(const OSVERSIONINFOEXA& version, WORD architecture,
                                   DWORD productType, bool serverR2);

// What CPUID tells about the processor, read once so that its description can be tested.
struct CpuIdInfo
{
    std::string vendor;        // the 12 characters of leaf 0
    unsigned maxBasicLeaf = 0; // EAX of leaf 0
    unsigned maxExtendedLeaf = 0;
    unsigned features1Ecx = 0, features1Edx = 0; // leaf 1
    unsigned extendedFeaturesEdx = 0;            // leaf 0x80000001
    std::string brand;                           // leaves 0x80000002-0x80000004, as read
    unsigned baseMhz = 0;                        // EAX of leaf 0x16
};

CpuIdInfo ReadCpuId();

// The report's processor lines: "CPU: %s (%s)\n" or "CPU: %s\n", then " features: %s\n" when
// any feature is known.
std::string DescribeCpu(const CpuIdInfo& cpu);
