// The start-up report of CD3DApplication: local time, processor, Windows version, rights and
// screen-saver settings; the adapter identifier and device capabilities; the video memory.
#include "D3DApplication/SystemInfo.h"

#include "D3DApplication/d3dapp.h"
#include "Utils/Log.h"
#include "Utils/Timer.h"

#include <cpuid.h>
#include <cstring>
#include <ddraw.h>
#include <powrprof.h>
#include <vector>

// mingw-w64's headers lack the record that CallNtPowerInformation fills for ProcessorInformation.
typedef struct _PROCESSOR_POWER_INFORMATION
{
    // CallNtPowerInformation writes its output by this layout, one record of six 4-byte fields, 24
    // bytes, for each processor. The order and width of the fields must therefore stay as they
    // are, even though LogProcessorFrequencies reads just MaxMhz and CurrentMhz.
    ULONG Number;
    ULONG MaxMhz;
    ULONG CurrentMhz;
    ULONG MhzLimit;
    ULONG MaxIdleState;
    ULONG CurrentIdleState;
} PROCESSOR_POWER_INFORMATION, *PPROCESSOR_POWER_INFORMATION;

namespace
{
// DirectDraw is loaded at run time, so its interface id is kept here instead of linking dxguid.
const GUID kIIDDirectDraw7 = {
    0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};

// The limit in characters that DescribeWindowsVersion applies to its finished text.
const size_t kMaxVersionText = 255;

// A function of a library that older systems may lack; null when it is missing.
template <typename Proc> Proc LibraryProc(HMODULE library, const char* name)
{
    // The step through void* avoids the compiler's warning about casting between unrelated
    // function types. Nothing checks Proc against the real function, so the caller's typedef must
    // match its parameters and its WINAPI calling convention.
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// ---- Processor ----

struct CpuIdRegisters
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// The macro does not compare the leaf with the highest one the processor supports, and an Intel
// processor answers a too high basic leaf with data from another leaf. The caller has to check the
// maximum first, as ReadCpuId does.
CpuIdRegisters CpuId(unsigned leaf)
{
    CpuIdRegisters r;
    __cpuid(leaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

// Joins the registers' bytes in the order given, four characters for each. x86 stores the low byte
// first, so 0x756E6547 becomes "Genu". Zero bytes are copied as well, which is why the brand
// string goes through TrimBrand later.
std::string RegistersText(std::initializer_list<unsigned> registers)
{
    std::string text;
    for (unsigned value : registers)
        text.append(reinterpret_cast<const char*>(&value), sizeof(value));
    return text;
}

// The bit number must lie between 0 and 31. The value is unsigned, so testing bit 31 shifts in
// zeros rather than copies of a sign bit.
bool Bit(unsigned value, int bit)
{
    return (value >> bit) & 1u;
}

// Builds a list such as "FPU MMX SSE ", with a space after each name. An empty result means that
// no listed feature was found, and DescribeCpu then drops the features line.
std::string CpuFeatures(const CpuIdInfo& cpu)
{
    std::string list;
    auto add = [&list](bool present, const char* name)
    {
        if (present)
            list += std::string(name) + " ";
    };
    const bool intel = cpu.vendor == "GenuineIntel";
    const bool amd = cpu.vendor == "AuthenticAMD";
    // ReadCpuId fills the two leaf 1 words under this same condition, so they carry no information
    // when it fails.
    if (cpu.maxBasicLeaf >= 1)
    {
        add(Bit(cpu.features1Edx, 0), "FPU");
        add(Bit(cpu.features1Edx, 23), "MMX");
        add(Bit(cpu.features1Edx, 25), "SSE");
        add(Bit(cpu.features1Edx, 26), "SSE2");
        add(Bit(cpu.features1Ecx, 0), "SSE3");
        // SSSE3 and EST depend on the vendor string as well as on their bits; the other names in
        // this block depend on the bit alone.
        add(intel && Bit(cpu.features1Ecx, 9), "SSSE3");
        add(intel && Bit(cpu.features1Ecx, 7), "EST");
        add(Bit(cpu.features1Edx, 28), "HTT");
    }
    // These bits come from extended leaf 0x80000001, whose range has its own maximum; maxBasicLeaf
    // says nothing about it.
    if (amd && cpu.maxExtendedLeaf >= 0x80000001u)
    {
        add(Bit(cpu.extendedFeaturesEdx, 31), "3DNow!");
        add(Bit(cpu.extendedFeaturesEdx, 30), "Ex3DNow!");
        add(Bit(cpu.extendedFeaturesEdx, 22), "MmxExt");
    }
    return list;
}

// The brand arrives as a fixed block of bytes padded with zeros. The text is cut at the first zero
// byte, then its trailing spaces are removed: "Some CPU  " followed by zeros becomes "Some CPU".
// Leading spaces stay, and a brand of nothing but spaces gives an empty string.
std::string TrimBrand(const std::string& brand)
{
    std::string text = brand.substr(0, strnlen(brand.c_str(), brand.size()));
    const size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Prints one line per processor from the power information, or falls back to the base frequency
// that ReadCpuId took from the processor itself.
void LogProcessorFrequencies(const CpuIdInfo& cpu)
{
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    // The buffer needs room for one record per processor, and its size is passed in bytes: 8
    // processors take 8 * 24 = 192 bytes.
    std::vector<PROCESSOR_POWER_INFORMATION> records(system.dwNumberOfProcessors);
    const ULONG size = static_cast<ULONG>(records.size() * sizeof(PROCESSOR_POWER_INFORMATION));
    const LONG status =
        CallNtPowerInformation(ProcessorInformation, nullptr, 0, records.data(), size);
    // The call returns an NTSTATUS, where zero means success, unlike the BOOL functions elsewhere
    // in this code.
    if (status == 0)
    {
        for (size_t i = 0; i < records.size(); ++i)
            g_Log.Print(" core %i frequency: current %u Mhz, maximum %u Mhz\n", static_cast<int>(i),
                        static_cast<unsigned>(records[i].CurrentMhz),
                        static_cast<unsigned>(records[i].MaxMhz));
        return;
    }
    g_Log.Print("CallNtPowerInformation call failed (error: %x).\n", static_cast<unsigned>(status));
    // Leaf 0x16 holds the base frequency. On a processor whose basic leaves end earlier baseMhz
    // was not read, and -1 is printed to mark it as unknown.
    g_Log.Print("CPU ~ %i Mhz.\n", cpu.maxBasicLeaf >= 0x16 ? static_cast<int>(cpu.baseMhz) : -1);
}

// ---- Windows version ----

bool IsWorkstation(const OSVERSIONINFOEXA& v)
{
    // Domain controllers have a product type of their own, so they count as servers here along
    // with ordinary servers.
    return v.wProductType == VER_NT_WORKSTATION;
}

// If suite combines several flags, one matching bit is enough for a true result.
bool HasSuite(const OSVERSIONINFOEXA& v, WORD suite)
{
    return (v.wSuiteMask & suite) != 0;
}

// Pairs a product type from GetProductInfo with the text that follows the Windows name.
struct Edition
{
    DWORD type;
    const char* name;
};

// Windows 10 and 11 share this table. It is separate from the version 6 table because the same
// number can need another name: 48 is "Pro" here and "Professional" there. EditionName compares
// row by row, so the rows need no particular order, but a number entered twice would give its
// first name.
const Edition kWindows10Editions[] = {
    {4, "Enterprise"},
    {27, "Enterprise N"},
    {48, "Pro"},
    {49, "Pro N"},
    {70, "Enterprise E"},
    {72, "Enterprise Evaluation "},
    {84, "Enterprise N Evaluation "},
    {98, "Home N"},
    {99, "Home China"},
    {100, "Home Single Language"},
    {101, "Home"},
    {121, "Education"},
    {122, "Education N"},
    {123, "IoT Core"},
    {125, "Enterprise 2015 LTSB "},
    {126, "Enterprise 2015 LTSB N"},
    {129, "Enterprise 2015 LTSB Evaluation"},
    {130, "Enterprise 2015 LTSB N Evaluation"},
    {161, "Pro for Workstations"},
    {162, "Pro for Workstations N"},
};

// Used for major version 6, from Windows Vista to 8.1 and the servers of that time. Two types may
// share one name, as 4 and 10 do.
const Edition kWindows6Editions[] = {
    {1, "Ultimate Edition"},
    {2, "Home Basic Edition"},
    {3, "Home Premium Edition"},
    {4, "Enterprise Edition"},
    {6, "Business Edition"},
    {7, "Standard Edition"},
    {8, "Datacenter Edition"},
    {9, "Small Business Server"},
    {10, "Enterprise Edition"},
    {11, "Starter Edition"},
    {12, "Datacenter Edition (core installation)"},
    {13, "Standard Edition (core installation)"},
    {14, "Enterprise Edition (core installation)"},
    {15, "Enterprise Edition for Itanium-based Systems"},
    {17, "Web Server Edition"},
    {18, "Cluster Server Edition"},
    {25, "Small Business Server Premium Edition"},
    {48, "Professional"},
};

// The edition's name; nothing for a type the table does not know.
template <size_t N> const char* EditionName(const Edition (&editions)[N], DWORD type)
{
    for (const Edition& edition : editions)
    {
        if (edition.type == type)
            return edition.name;
    }
    // The callers append the result to a std::string, which a null pointer would make undefined
    // behaviour.
    return "";
}

std::string Windows10Name(const OSVERSIONINFOEXA& v, DWORD productType)
{
    std::string name;
    // Windows 11 still reports version 10.0, so the build number tells the two apart: build 19045
    // is named Windows 10, build 22000 Windows 11.
    if (!IsWorkstation(v))
        name = "Windows Server 2016 ";
    else
        name = v.dwBuildNumber < 22000 ? "Windows 10 " : "Windows 11 ";
    // The names above end in a space so that the edition can follow directly. Product type 0
    // matches no row and adds nothing.
    return name + EditionName(kWindows10Editions, productType);
}

// Each version number is shared by a desktop and a server system, which the workstation flag
// separates. The result is null for a minor version that is not listed, and the caller must test
// for it before building a string.
const char* Windows6BaseName(DWORD minor, bool workstation)
{
    switch (minor)
    {
    case 0:
        return workstation ? "Windows Vista " : "Windows Server 2008 ";
    case 1:
        return workstation ? "Windows 7 " : "Windows Server 2008 R2 ";
    case 2:
        // The server of version 6.2 is Windows Server 2012, not a second 2008 R2.
        return workstation ? "Windows 8 " : "Windows Server 2012 ";
    case 3:
        return workstation ? "Windows 8.1 " : "Windows Server 2012 R2 ";
    default:
        return nullptr;
    }
}

std::string Windows6Name(const OSVERSIONINFOEXA& v, DWORD productType)
{
    const char* name = Windows6BaseName(v.dwMinorVersion, IsWorkstation(v));
    // Constructing a std::string from null is undefined behaviour, so an unlisted minor version
    // returns an empty name here.
    if (!name)
        return std::string();
    return std::string(name) + EditionName(kWindows6Editions, productType);
}

// The architecture is decided first and then the suite flags, where the first match wins. A mask
// holding both the datacenter and the enterprise bit is therefore named Datacenter; swapping the
// tests would change that.
std::string Windows2003Edition(const OSVERSIONINFOEXA& v, WORD architecture)
{
    if (architecture == PROCESSOR_ARCHITECTURE_IA64)
    {
        if (HasSuite(v, VER_SUITE_DATACENTER))
            return "Datacenter Edition for Itanium-based Systems";
        if (HasSuite(v, VER_SUITE_ENTERPRISE))
            return "Enterprise Edition for Itanium-based Systems";
        // Itanium systems have no standard edition to fall back on here, so the name ends without
        // one, unlike in the other two branches.
        return std::string();
    }
    if (architecture == PROCESSOR_ARCHITECTURE_AMD64)
    {
        if (HasSuite(v, VER_SUITE_DATACENTER))
            return "Datacenter x64 Edition";
        if (HasSuite(v, VER_SUITE_ENTERPRISE))
            return "Enterprise x64 Edition";
        return "Standard x64 Edition";
    }
    if (HasSuite(v, VER_SUITE_COMPUTE_SERVER))
        return "Compute Cluster Edition";
    if (HasSuite(v, VER_SUITE_DATACENTER))
        return "Datacenter Edition";
    if (HasSuite(v, VER_SUITE_ENTERPRISE))
        return "Enterprise Edition";
    if (HasSuite(v, VER_SUITE_BLADE))
        return "Web Edition";
    return "Standard Edition";
}

// Version 5.2 covers several products, and serverR2 overrides the special cases: when it is set,
// the storage, home server and XP tests are skipped. An R2 server on AMD64 with the enterprise bit
// becomes "Windows Server 2003 R2, Enterprise x64 Edition".
std::string Windows52Name(const OSVERSIONINFOEXA& v, WORD architecture, bool serverR2)
{
    // The storage and home servers are whole product names: no edition follows them.
    if (!serverR2 && HasSuite(v, VER_SUITE_STORAGE_SERVER))
        return "Windows Storage Server 2003";
    if (!serverR2 && HasSuite(v, VER_SUITE_WH_SERVER))
        return "Windows Home Server";
    // The x64 edition of Windows XP reports 5.2 like Server 2003, not 5.1 like 32-bit XP, so it
    // takes the workstation flag and the architecture to recognise it.
    if (!serverR2 && IsWorkstation(v) && architecture == PROCESSOR_ARCHITECTURE_AMD64)
        return "Windows XP Professional x64 Edition";
    std::string name = serverR2 ? "Windows Server 2003 R2, " : "Windows Server 2003, ";
    if (!IsWorkstation(v))
        name += Windows2003Edition(v, architecture);
    return name;
}

std::string Windows5Name(const OSVERSIONINFOEXA& v, WORD architecture, bool serverR2)
{
    switch (v.dwMinorVersion)
    {
    case 2:
        return Windows52Name(v, architecture, serverR2);
    case 1:
        return std::string("Windows XP ") +
               (HasSuite(v, VER_SUITE_PERSONAL) ? "Home Edition" : "Professional");
    case 0:
        if (IsWorkstation(v))
            return "Windows 2000 Professional";
        // Datacenter is tested before enterprise for the same reason as in Windows2003Edition: a
        // mask with both bits must give the higher edition.
        if (HasSuite(v, VER_SUITE_DATACENTER))
            return "Windows 2000 Datacenter Server";
        if (HasSuite(v, VER_SUITE_ENTERPRISE))
            return "Windows 2000 Advanced Server";
        return "Windows 2000 Server";
    default:
        return std::string();
    }
}

// Picks the naming rules by major version. The architecture and serverR2 matter for version 5
// alone, the product type for 6 and 10. An unknown version gives an empty name, and the report
// still shows its build number.
std::string WindowsName(const OSVERSIONINFOEXA& v, WORD architecture, DWORD productType,
                        bool serverR2)
{
    if (v.dwMajorVersion == 10 && v.dwMinorVersion == 0)
        return Windows10Name(v, productType);
    if (v.dwMajorVersion == 6)
        return Windows6Name(v, productType);
    if (v.dwMajorVersion == 5)
        return Windows5Name(v, architecture, serverR2);
    return std::string();
}

WORD NativeArchitecture()
{
    typedef void(WINAPI * GetNativeSystemInfoProc)(LPSYSTEM_INFO);
    SYSTEM_INFO info = {};
    // For a 32-bit process on 64-bit Windows, GetSystemInfo describes the emulated x86 processor,
    // while GetNativeSystemInfo describes the real one. Without it such a system would be reported
    // as 32-bit. kernel32.dll is loaded in every Windows process, so a handle without a reference
    // of its own is enough.
    auto getNative = LibraryProc<GetNativeSystemInfoProc>(GetModuleHandleA("kernel32.dll"),
                                                          "GetNativeSystemInfo");
    if (getNative)
        getNative(&info);
    else
        GetSystemInfo(&info);
    return info.wProcessorArchitecture;
}

// GetProductInfo first appeared in Windows Vista, so it is looked up at run time instead of being
// linked. A missing function and a failed call both give 0, which neither edition table contains.
DWORD ProductType(const OSVERSIONINFOEXA& v)
{
    typedef BOOL(WINAPI * GetProductInfoProc)(DWORD, DWORD, DWORD, DWORD, PDWORD);
    auto getProductInfo =
        LibraryProc<GetProductInfoProc>(GetModuleHandleA("kernel32.dll"), "GetProductInfo");
    DWORD type = 0;
    if (!getProductInfo || !getProductInfo(v.dwMajorVersion, v.dwMinorVersion, 0, 0, &type))
        return 0;
    return type;
}

// ---- Rights and screen saver ----

bool IsUserAdministrator()
{
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    // Builds the identifier of the built-in Administrators group from two sub-authorities; the
    // remaining eight arguments are unused places. If this fails the user is reported as having no
    // administrative rights.
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators))
        return false;
    BOOL member = FALSE;
    // A null token means the calling thread's own rights. Under User Account Control an
    // administrator's process that was not elevated has the group for denial only, so the answer
    // is then "no".
    if (!CheckTokenMembership(nullptr, administrators, &member))
        member = FALSE;
    // AllocateAndInitializeSid allocated the identifier, so it must be given back with FreeSid,
    // whether or not the membership check worked.
    FreeSid(administrators);
    return member != FALSE;
}

// Each line is left out when its query fails, so a missing line means unknown rather than "no" or
// zero. The timeout is in seconds.
void LogScreenSaverSettings()
{
    BOOL active = FALSE;
    if (SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0))
        g_Log.Print("Screensaver active: %s\n", active ? "yes" : "no");
    int timeout = 0;
    if (SystemParametersInfoA(SPI_GETSCREENSAVETIMEOUT, 0, &timeout, 0))
        g_Log.Print("Screensaver timeout: %i\n", timeout);
}

// ---- Device capabilities ----

void LogCap(const char* name, DWORD value)
{
    // DWORD is an unsigned long on Windows, while %u expects an unsigned int; the cast makes the
    // variadic argument match the format.
    g_Log.Print("%s = %u\n", name, static_cast<unsigned>(value));
}

// For the capabilities declared as signed INT, so that a negative value is not printed as a huge
// unsigned number.
void LogCapInt(const char* name, INT value)
{
    g_Log.Print("%s = %i\n", name, value);
}

void LogCapFloat(const char* name, float value)
{
    g_Log.Print("%s = %f\n", name, value);
}

// A point size of 8192.0 logs as 8192; values outside the unsigned range are clamped.
unsigned WholePointSize(float size)
{
    // Written as a negation so that NaN, for which every comparison is false, also ends up as 0
    // instead of reaching the cast.
    if (!(size > 0.0f))
        return 0;
    // As a float this limit rounds up to 4294967296, and the next smaller float is 4294967040,
    // which still fits. Converting a larger value to unsigned would be undefined behaviour.
    if (size >= 4294967295.0f)
        return 0xFFFFFFFFu;
    // Adding a half before the cast cuts off the fraction rounds to the nearest whole number: 63.5
    // gives 64 and 2.4 gives 2.
    return static_cast<unsigned>(size + 0.5f);
}

// These are flag words printed in decimal, so a word with bits 0 and 4 set reads 17 and has to be
// split into bits by the reader.
void LogRasterCaps(const D3DCAPS9& caps)
{
    LogCap("Caps", caps.Caps);
    LogCap("Caps2", caps.Caps2);
    LogCap("Caps3", caps.Caps3);
    LogCap("CursorCaps", caps.CursorCaps);
    LogCap("DevCaps", caps.DevCaps);
    LogCap("PrimitiveMiscCaps", caps.PrimitiveMiscCaps);
    LogCap("RasterCaps", caps.RasterCaps);
    LogCap("ZCmpCaps", caps.ZCmpCaps);
    LogCap("SrcBlendCaps", caps.SrcBlendCaps);
    LogCap("DestBlendCaps", caps.DestBlendCaps);
    LogCap("AlphaCmpCaps", caps.AlphaCmpCaps);
    LogCap("ShadeCaps", caps.ShadeCaps);
}

void LogTextureCaps(const D3DCAPS9& caps)
{
    LogCap("TextureCaps", caps.TextureCaps);
    LogCap("TextureFilterCaps", caps.TextureFilterCaps);
    LogCap("CubeTextureFilterCaps", caps.CubeTextureFilterCaps);
    LogCap("VolumeTextureFilterCaps", caps.VolumeTextureFilterCaps);
    LogCap("TextureAddressCaps", caps.TextureAddressCaps);
    LogCap("VolumeTextureAddressCaps", caps.VolumeTextureAddressCaps);
    LogCap("LineCaps", caps.LineCaps);
    LogCap("MaxTextureWidth", caps.MaxTextureWidth);
    LogCap("MaxTextureHeight", caps.MaxTextureHeight);
    LogCap("MaxVolumeExtent", caps.MaxVolumeExtent);
    LogCap("MaxTextureRepeat", caps.MaxTextureRepeat);
    LogCap("MaxTextureAspectRatio", caps.MaxTextureAspectRatio);
    LogCap("MaxAnisotropy", caps.MaxAnisotropy);
    LogCapFloat("MaxVertexW", caps.MaxVertexW);
    g_Log.Print("GuardBand Left,Top,Right,Botton = %f,%f,%f,%f\n", caps.GuardBandLeft,
                caps.GuardBandTop, caps.GuardBandRight, caps.GuardBandBottom);
    LogCapFloat("ExtentsAdjust", caps.ExtentsAdjust);
    LogCap("StencilCaps", caps.StencilCaps);
    LogCap("FVFCaps", caps.FVFCaps);
    LogCap("TextureOpCaps", caps.TextureOpCaps);
    LogCap("MaxTextureBlendStages", caps.MaxTextureBlendStages);
    LogCap("MaxSimultaneousTextures", caps.MaxSimultaneousTextures);
}

void LogVertexCaps(const D3DCAPS9& caps)
{
    LogCap("VertexProcessingCaps", caps.VertexProcessingCaps);
    LogCap("MaxActiveLights", caps.MaxActiveLights);
    LogCap("MaxUserClipPlanes", caps.MaxUserClipPlanes);
    LogCap("MaxVertexBlendMatrices", caps.MaxVertexBlendMatrices);
    LogCap("MaxVertexBlendMatrixIndex", caps.MaxVertexBlendMatrixIndex);
    // MaxPointSize is a float in D3DCAPS9 but is logged in whole units like the limits around it.
    LogCap("MaxPointSize", WholePointSize(caps.MaxPointSize));
    LogCap("MaxPrimitiveCount", caps.MaxPrimitiveCount);
    LogCap("MaxVertexIndex", caps.MaxVertexIndex);
    LogCap("MaxStreams", caps.MaxStreams);
    LogCap("MaxStreamStride", caps.MaxStreamStride);
}

void LogShaderCaps(const D3DCAPS9& caps)
{
    // A shader version packs the major number into the second lowest byte and the minor into the
    // lowest, so 0xFFFE0300 prints as 3.0. The upper half marks the kind of shader and is dropped.
    g_Log.Print("VertexShaderVersion = %u.%u\n",
                static_cast<unsigned>(D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion)),
                static_cast<unsigned>(D3DSHADER_VERSION_MINOR(caps.VertexShaderVersion)));
    LogCap("MaxVertexShaderConst", caps.MaxVertexShaderConst);
    g_Log.Print("PixelShaderVersion = %u.%u\n",
                static_cast<unsigned>(D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion)),
                static_cast<unsigned>(D3DSHADER_VERSION_MINOR(caps.PixelShaderVersion)));
    LogCapFloat("PixelShader1xMaxValue", caps.PixelShader1xMaxValue);
    LogCap("DevCaps2", caps.DevCaps2);
    LogCap("MasterAdapterOrdinal", caps.MasterAdapterOrdinal);
    LogCap("AdapterOrdinalInGroup", caps.AdapterOrdinalInGroup);
    LogCap("NumberOfAdaptersInGroup", caps.NumberOfAdaptersInGroup);
    LogCap("DeclTypes", caps.DeclTypes);
    LogCap("NumSimultaneousRTs", caps.NumSimultaneousRTs);
    LogCap("StretchRectFilterCaps", caps.StretchRectFilterCaps);
    LogCap("VS20Caps.Caps", caps.VS20Caps.Caps);
    LogCapInt("VS20Caps.DynamicFlowControlDepth", caps.VS20Caps.DynamicFlowControlDepth);
    LogCapInt("VS20Caps.NumTemps", caps.VS20Caps.NumTemps);
    LogCapInt("VS20Caps.StaticFlowControlDepth", caps.VS20Caps.StaticFlowControlDepth);
    LogCap("PS20Caps.Caps", caps.PS20Caps.Caps);
    LogCapInt("PS20Caps.DynamicFlowControlDepth", caps.PS20Caps.DynamicFlowControlDepth);
    LogCapInt("PS20Caps.NumTemps", caps.PS20Caps.NumTemps);
    LogCapInt("PS20Caps.StaticFlowControlDepth", caps.PS20Caps.StaticFlowControlDepth);
    LogCapInt("PS20Caps.NumInstructionSlots", caps.PS20Caps.NumInstructionSlots);
    LogCap("VertexTextureFilterCaps", caps.VertexTextureFilterCaps);
    LogCap("MaxVShaderInstructionsExecuted", caps.MaxVShaderInstructionsExecuted);
    LogCap("MaxPShaderInstructionsExecuted", caps.MaxPShaderInstructionsExecuted);
    LogCap("MaxVertexShader30InstructionSlots", caps.MaxVertexShader30InstructionSlots);
    LogCap("MaxPixelShader30InstructionSlots", caps.MaxPixelShader30InstructionSlots);
}

} // namespace

// ---- Free functions ----

CpuIdInfo ReadCpuId()
{
    CpuIdInfo cpu;
    // Leaf 0 gives the highest basic leaf along with the vendor, so it has to be read before the
    // other basic leaves can be judged available.
    const CpuIdRegisters leaf0 = CpuId(0);
    cpu.maxBasicLeaf = leaf0.eax;
    // The vendor's twelve letters are stored in the order ebx, edx, ecx: "Genu", "ineI", "ntel".
    // CpuFeatures compares the whole string, so another order would hide the vendor-specific
    // features.
    cpu.vendor = RegistersText({leaf0.ebx, leaf0.edx, leaf0.ecx});
    if (cpu.maxBasicLeaf >= 1)
    {
        const CpuIdRegisters leaf1 = CpuId(1);
        cpu.features1Ecx = leaf1.ecx;
        cpu.features1Edx = leaf1.edx;
    }
    if (cpu.maxBasicLeaf >= 0x16)
        cpu.baseMhz = CpuId(0x16).eax;
    // The extended leaves are counted separately from the basic ones, and leaf 0x80000000 returns
    // the highest of them.
    cpu.maxExtendedLeaf = CpuId(0x80000000u).eax;
    if (cpu.maxExtendedLeaf >= 0x80000001u)
        cpu.extendedFeaturesEdx = CpuId(0x80000001u).edx;
    if (cpu.maxExtendedLeaf >= 0x80000004u)
    {
        // The brand is spread over three leaves of 16 bytes each, 48 bytes in total, and must be
        // joined in ascending order.
        for (unsigned leaf = 0x80000002u; leaf <= 0x80000004u; ++leaf)
        {
            const CpuIdRegisters r = CpuId(leaf);
            cpu.brand += RegistersText({r.eax, r.ebx, r.ecx, r.edx});
        }
    }
    return cpu;
}

std::string DescribeCpu(const CpuIdInfo& cpu)
{
    std::string text;
    // Uses the same limit as ReadCpuId does for the brand; a processor without one is described by
    // its vendor alone. Each part ends in a newline, so the text can be printed as it stands.
    if (cpu.maxExtendedLeaf >= 0x80000004u)
        text = "CPU: " + TrimBrand(cpu.brand) + " (" + cpu.vendor + ")\n";
    else
        text = "CPU: " + cpu.vendor + "\n";
    const std::string features = CpuFeatures(cpu);
    if (!features.empty())
        text += " features: " + features + "\n";
    return text;
}

std::string DescribeWindowsVersion(const OSVERSIONINFOEXA& version, WORD architecture,
                                   DWORD productType, bool serverR2)
{
    // Keeps out the Windows 9x family, which has another platform id, and Windows NT before 2000.
    if (version.dwPlatformId != VER_PLATFORM_WIN32_NT || version.dwMajorVersion < 5)
        return "Unsupported Windows version";
    // The text depends on the arguments alone. A workstation of version 10.0, build 19045, with
    // product type 48, AMD64 and no service pack gives "Microsoft Windows 10 Pro (build 19045),
    // 64-bit".
    std::string text = "Microsoft " + WindowsName(version, architecture, productType, serverR2);
    // The length is bounded by the array, so a service pack text that fills it without a
    // terminating zero is not read past its end.
    const std::string servicePack(version.szCSDVersion,
                                  strnlen(version.szCSDVersion, sizeof(version.szCSDVersion)));
    if (!servicePack.empty())
        text += " " + servicePack;
    text += " (build " + std::to_string(static_cast<int>(version.dwBuildNumber)) + ")";
    // The word size is added from Windows Vista on; other architectures get no suffix.
    if (version.dwMajorVersion >= 6 && architecture == PROCESSOR_ARCHITECTURE_AMD64)
        text += ", 64-bit";
    else if (version.dwMajorVersion >= 6 && architecture == PROCESSOR_ARCHITECTURE_INTEL)
        text += ", 32-bit";
    return text.substr(0, kMaxVersionText);
}

std::string GetWindowsVersionText()
{
    OSVERSIONINFOEXA version = {};
    // The size tells GetVersionExA that the longer structure was passed; the product type and
    // suite mask are filled in just for that one. From Windows 8.1 on, the version returned also
    // depends on which systems the program's manifest declares.
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version)))
        return std::string();
    const DWORD productType = version.dwMajorVersion >= 6 ? ProductType(version) : 0;
    return DescribeWindowsVersion(version, NativeArchitecture(), productType,
                                  GetSystemMetrics(SM_SERVERR2) != 0);
}

// ---- The report ----

void CD3DApplication::LogSystemInformation()
{
    SYSTEMTIME now = {};
    GetAppLocalTime(&now);
    // The %02u fields set a minimum width, so the year keeps its four digits. The number after it
    // is the weekday, counted from 0 for Sunday, so a Tuesday prints as 02.
    g_Log.Print("Local date/time: %02u.%02u.%02u %02u %02u:%02u:%02u\n", now.wDay, now.wMonth,
                now.wYear, now.wDayOfWeek, now.wHour, now.wMinute, now.wSecond);
    const CpuIdInfo cpu = ReadCpuId();
    // The text goes through "%s" so that a percent sign in the processor's name is not taken as a
    // format. It brings its own newline.
    g_Log.Print("%s", DescribeCpu(cpu).c_str());
    LogProcessorFrequencies(cpu);
    g_Log.Print("%s\n", GetWindowsVersionText().c_str());
    g_Log.Print("User has administrative rights: %s\n", IsUserAdministrator() ? "yes" : "no");
    LogScreenSaverSettings();
}

void CD3DApplication::LogAdapterInfo(const D3DADAPTER_IDENTIFIER9& identifier)
{
    g_Log.Print("Adapter description: %s\n", identifier.Description);
    // The amount is in bytes, and the integer division drops any part of a megabyte: 536870912
    // prints as 512MB.
    g_Log.Print("Free video memory: %uMB\n", GetFreeVideoMemory() / 1048576u);
    // Plain unsigned copies let each id be passed twice, in decimal and in hexadecimal: 4660
    // appears as 4660(1234).
    const unsigned vendor = identifier.VendorId, device = identifier.DeviceId;
    const unsigned subSystem = identifier.SubSysId, revision = identifier.Revision;
    g_Log.Print("Chipset VendorId: %u(%x)\n", vendor, vendor);
    g_Log.Print("Chipset DeviceId: %u(%x)\n", device, device);
    g_Log.Print("Chipset SubSysId: %u(%x)\n", subSystem, subSystem);
    g_Log.Print("Chipset Revision: %u(%x)\n", revision, revision);
    g_Log.Print("Driver description: %s\n", identifier.Driver);
    g_Log.Print("Driver WHQLLevel: %u\n", static_cast<unsigned>(identifier.WHQLLevel));
    // The driver version is four 16-bit numbers in one 64-bit value. A high part of 0x00090012 and
    // a low part of 0x000D0A28 give product 9, version 18.13 and build 2600.
    const DWORD high = static_cast<DWORD>(identifier.DriverVersion.HighPart);
    const DWORD low = identifier.DriverVersion.LowPart;
    g_Log.Print("Product ID: %u\n", static_cast<unsigned>(HIWORD(high)));
    g_Log.Print("Version: %u.%u\n", static_cast<unsigned>(LOWORD(high)),
                static_cast<unsigned>(HIWORD(low)));
    g_Log.Print("Build: %u\n", static_cast<unsigned>(LOWORD(low)));
}

void CD3DApplication::LogDeviceCaps(const D3DCAPS9& caps)
{
    LogRasterCaps(caps);
    LogTextureCaps(caps);
    LogVertexCaps(caps);
    LogShaderCaps(caps);
}

UINT CD3DApplication::GetFreeVideoMemory()
{
    // Both -1 and 0 mean that no amount is set, and DirectDraw is asked instead. Its answer is not
    // stored in m_nVideoMemory, so a later call asks again.
    if (m_nVideoMemory != -1 && m_nVideoMemory != 0)
        return static_cast<UINT>(m_nVideoMemory);
    // The library stays loaded: DirectDraw is asked again by the graphics-quality choice.
    HMODULE ddraw = LoadLibraryA("DDRAW.DLL");
    // Each step that fails returns 0, so callers must be ready for an unknown amount.
    if (!ddraw)
        return 0;
    typedef HRESULT(WINAPI * DirectDrawCreateExProc)(GUID*, LPVOID*, REFIID, IUnknown*);
    auto create = LibraryProc<DirectDrawCreateExProc>(ddraw, "DirectDrawCreateEx");
    IDirectDraw7* directDraw = nullptr;
    if (!create ||
        FAILED(create(nullptr, reinterpret_cast<LPVOID*>(&directDraw), kIIDDirectDraw7, nullptr)))
        return 0;
    DDSCAPS2 caps = {};
    // Limits the query to surfaces in video memory. The totals are 32-bit byte counts and cannot
    // exceed 4294967295.
    caps.dwCaps = DDSCAPS_VIDEOMEMORY;
    DWORD total = 0, available = 0;
    const HRESULT hr = directDraw->GetAvailableVidMem(&caps, &total, &available);
    // The interface is released before the result is examined, so success and failure share one
    // path and neither leaks it.
    directDraw->Release();
    return SUCCEEDED(hr) ? total : 0;
}
