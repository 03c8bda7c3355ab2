// The start-up report: the Windows description over version records, the processor lines over
// CPUID values, the format names, and the real report and queries under Wine.
#include "D3DApplication/SystemInfo.h"

#include "Utils/FormatName.h"
#include "D3DApplication/d3dapp.h"
#include "D3DApplicationTestAccess.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace
{
// Builds an NT-platform version record in which the fields not set here stay zero. The service
// pack is passed as text and copied with strcpy, so it must fit szCSDVersion with its terminator.
OSVERSIONINFOEXA Version(DWORD major, DWORD minor, DWORD build, BYTE productType, WORD suites = 0,
                         const char* servicePack = "")
{
    OSVERSIONINFOEXA v = {};
    v.dwOSVersionInfoSize = sizeof(v);
    v.dwPlatformId = VER_PLATFORM_WIN32_NT;
    v.dwMajorVersion = major;
    v.dwMinorVersion = minor;
    v.dwBuildNumber = build;
    v.wProductType = productType;
    v.wSuiteMask = suites;
    strcpy(v.szCSDVersion, servicePack);
    return v;
}

const WORD kX64 = PROCESSOR_ARCHITECTURE_AMD64;
const WORD kX86 = PROCESSOR_ARCHITECTURE_INTEL;
const BYTE kWorkstation = VER_NT_WORKSTATION;
const BYTE kServer = VER_NT_SERVER;

// Stands in for a processor without running CPUID. A null brand models one whose extended leaves
// stop at 0x80000001, before the three leaves that hold the brand string, and leaves cpu.brand as
// constructed.
CpuIdInfo Cpu(const char* vendor, const char* brand)
{
    CpuIdInfo cpu;
    cpu.vendor = vendor;
    cpu.maxBasicLeaf = 0x16;
    cpu.maxExtendedLeaf = brand ? 0x80000008u : 0x80000001u;
    // The brand is padded with NULs to 48 bytes, the size CPUID returns it in (three leaves of 16
    // bytes). A 42-character brand gets 6 NULs. One longer than 48 would wrap the unsigned
    // subtraction and make the string constructor throw.
    if (brand)
        cpu.brand = std::string(brand) + std::string(48 - strlen(brand), '\0');
    return cpu;
}

// The log is shared by the whole test program and keeps growing, so a test notes its size first
// and reads only what came later. A start beyond the current size makes substr throw.
std::string LogSince(size_t start)
{
    return g_Log.GetText().substr(start);
}
} // namespace

TEST(SystemInfoTest, DescribesWindowsVersions)
{
    // From 6.0 on the edition comes from the product type, while the 5.x rows pass 0 there and
    // differ by suite mask, architecture and the R2 flag. Windows 10 and 11 both report 10.0 and
    // are told apart by build: 19045 gives 10, 22000 already gives 11. The ARM row expects no
    // bitness suffix.
    struct Case
    {
        OSVERSIONINFOEXA version;
        WORD architecture;
        DWORD productType;
        bool serverR2;
        const char* expected;
    } cases[] = {
        {Version(10, 0, 22631, kWorkstation), kX64, 48, false,
         "Microsoft Windows 11 Pro (build 22631), 64-bit"},
        {Version(10, 0, 19045, kWorkstation), kX64, 48, false,
         "Microsoft Windows 10 Pro (build 19045), 64-bit"},
        {Version(10, 0, 22000, kWorkstation), kX86, 101, false,
         "Microsoft Windows 11 Home (build 22000), 32-bit"},
        {Version(10, 0, 20348, kServer), kX64, 8, false,
         "Microsoft Windows Server 2016  (build 20348), 64-bit"},
        {Version(10, 0, 19045, kWorkstation), kX64, 130, false,
         "Microsoft Windows 10 Enterprise 2015 LTSB N Evaluation (build 19045), 64-bit"},
        {Version(6, 1, 7601, kWorkstation, 0, "Service Pack 1"), kX86, 1, false,
         "Microsoft Windows 7 Ultimate Edition Service Pack 1 (build 7601), 32-bit"},
        {Version(6, 2, 9200, VER_NT_DOMAIN_CONTROLLER), kX64, 7, false,
         "Microsoft Windows Server 2012 Standard Edition (build 9200), 64-bit"},
        {Version(6, 3, 9600, kWorkstation), PROCESSOR_ARCHITECTURE_ARM, 48, false,
         "Microsoft Windows 8.1 Professional (build 9600)"},
        {Version(5, 2, 3790, kWorkstation, 0, "Service Pack 2"), kX64, 0, false,
         "Microsoft Windows XP Professional x64 Edition Service Pack 2 (build 3790)"},
        {Version(5, 2, 3790, kServer, VER_SUITE_ENTERPRISE), kX86, 0, true,
         "Microsoft Windows Server 2003 R2, Enterprise Edition (build 3790)"},
        {Version(5, 2, 3790, kServer, VER_SUITE_DATACENTER), PROCESSOR_ARCHITECTURE_IA64, 0, false,
         "Microsoft Windows Server 2003, Datacenter Edition for Itanium-based Systems "
         "(build 3790)"},
        {Version(5, 2, 3790, kServer, VER_SUITE_STORAGE_SERVER), kX86, 0, false,
         "Microsoft Windows Storage Server 2003 (build 3790)"},
        {Version(5, 1, 2600, kWorkstation, VER_SUITE_PERSONAL, "Service Pack 3"), kX86, 0, false,
         "Microsoft Windows XP Home Edition Service Pack 3 (build 2600)"},
        {Version(5, 0, 2195, kServer, VER_SUITE_ENTERPRISE), kX86, 0, false,
         "Microsoft Windows 2000 Advanced Server (build 2195)"},
        {Version(4, 0, 1381, kWorkstation), kX86, 0, false, "Unsupported Windows version"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected,
                  DescribeWindowsVersion(c.version, c.architecture, c.productType, c.serverR2));

    // Version fills in the NT platform, so the record is switched to the Windows 9x platform
    // afterwards.
    OSVERSIONINFOEXA windows98 = Version(4, 10, 2222, 0);
    windows98.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    EXPECT_EQ("Unsupported Windows version", DescribeWindowsVersion(windows98, kX86, 0, false));
}

TEST(SystemInfoTest, DescribesTheProcessorByVendor)
{
    // The brand ends in three spaces and then NUL padding. The expected line has neither before
    // the vendor's bracket, so both must be trimmed.
    CpuIdInfo intel = Cpu("GenuineIntel", "Intel(R) Core(TM) i7-9700 CPU @ 3.00GHz   ");
    // EDX bits 0, 23, 25, 26 and 28 are FPU, MMX, SSE, SSE2 and HTT; ECX bits 0, 7 and 9 are SSE3,
    // EST and SSSE3. The expected names do not follow register order: HTT comes from EDX yet is
    // written last, after the ECX names.
    intel.features1Edx = (1u << 0) | (1u << 23) | (1u << 25) | (1u << 26) | (1u << 28);
    intel.features1Ecx = (1u << 0) | (1u << 7) | (1u << 9);
    intel.extendedFeaturesEdx = 1u << 31; // not an AMD processor: no 3DNow!
    EXPECT_EQ("CPU: Intel(R) Core(TM) i7-9700 CPU @ 3.00GHz (GenuineIntel)\n"
              " features: FPU MMX SSE SSE2 SSE3 SSSE3 EST HTT \n",
              DescribeCpu(intel));

    CpuIdInfo amd = Cpu("AuthenticAMD", "AMD Athlon(tm) 64 X2");
    amd.features1Edx = 1u << 26;
    amd.features1Ecx = (1u << 0) | (1u << 9); // SSSE3 is reported for Intel only
    // Bits 31, 30 and 22 of the extended leaf are 3DNow!, Ex3DNow! and MmxExt. The Intel case
    // above sets bit 31 too and expects no such name, so the vendor decides whether these bits
    // count.
    amd.extendedFeaturesEdx = (1u << 31) | (1u << 30) | (1u << 22);
    EXPECT_EQ("CPU: AMD Athlon(tm) 64 X2 (AuthenticAMD)\n"
              " features: SSE2 SSE3 3DNow! Ex3DNow! MmxExt \n",
              DescribeCpu(amd));

    // Without a brand the vendor takes its place and is not repeated in brackets. With a highest
    // basic leaf of 0 the whole features line is left out, although a feature bit is set.
    CpuIdInfo noBrand = Cpu("GenuineIntel", nullptr);
    noBrand.maxBasicLeaf = 0;
    noBrand.features1Edx = 1u; // not read without leaf 1
    EXPECT_EQ("CPU: GenuineIntel\n", DescribeCpu(noBrand));
}

TEST(FormatNameTest, NamesDirect3DFormatsAndNothingElse)
{
    // The format is held as a plain unsigned number so that the table can mix enumerators,
    // four-character codes and values without an enumerator such as 19.
    struct Case
    {
        unsigned format;
        const char* name;
    } cases[] = {
        {D3DFMT_X8R8G8B8, "D3DFMT_X8R8G8B8"},
        {D3DFMT_R5G6B5, "D3DFMT_R5G6B5"},
        {MAKEFOURCC('D', 'X', 'T', '1'), "D3DFMT_DXT1"},
        {MAKEFOURCC('Y', 'U', 'Y', '2'), "D3DFMT_YUY2"},
        {75, "D3DFMT_D24S8"},
        {82, "D3DFMT_D32F_LOCKABLE"},
        {83, "D3DFMT_D24FS8"},
        {116, "D3DFMT_A32B32G32R32F"},
        {117, "UNKNOWN FORMAT"},
        {19, "UNKNOWN FORMAT"},
        {MAKEFOURCC('A', 'B', 'C', 'D'), "UNKNOWN FORMAT"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, FormatName(static_cast<D3DFORMAT>(c.format))) << c.format;
}

TEST(SystemInfoTest, ReadsThisMachinesWindowsAndProcessor)
{
    // A find result of 0 means the text starts with the phrase; the rest depends on the machine
    // and is not checked.
    EXPECT_EQ(0u, GetWindowsVersionText().find("Microsoft Windows "));
    const CpuIdInfo cpu = ReadCpuId();
    // CPUID returns the vendor in three 4-byte registers, hence 12 characters whatever the
    // processor.
    EXPECT_EQ(12u, cpu.vendor.size());
    EXPECT_EQ(0u, DescribeCpu(cpu).find("CPU: "));
}

TEST(SystemInfoTest, FindsThePrimaryMonitorsDisplayDeviceId)
{
    const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    WCHAR deviceId[kDisplayDeviceIdLength] = {};
    ASSERT_EQ(S_OK, GetDisplayDeviceId(primary, deviceId));
    // Only the four characters of the bus prefix are compared, since the ids after it vary with
    // the display adapter.
    EXPECT_EQ(0, wcsncmp(deviceId, L"PCI\\", 4)) << deviceId;
}

// Wine's display device id (VEN_0000) differs from its video controller's PNPDeviceID, so the
// WMI side is asked with ids chosen here.
TEST(SystemInfoTest, ReadsTheAdapterMemoryOfTheMatchingVideoController)
{
    // -1 can't be mistaken for a memory size, so it shows whether the call wrote its output. The
    // expected 1024 * 1048576 is 2^30, which still fits a signed INT.
    INT bytes = -1;
    ASSERT_EQ(S_OK, GetAdapterRamWmiForDevice(L"PCI\\VEN_", &bytes));
    EXPECT_EQ(1024 * 1048576, bytes); // the test prefix's VideoMemorySize

    // Reset once for both failing calls: the last check then shows that neither of them touched
    // the output.
    bytes = -1;
    EXPECT_EQ(E_FAIL, GetAdapterRamWmiForDevice(L"PCI\\VEN_FFFF&DEV_FFFF", &bytes));
    EXPECT_EQ(E_FAIL, GetAdapterRamWmiForDevice(L"", &bytes));
    EXPECT_EQ(-1, bytes);
}

TEST(SystemInfoTest, AnUnknownMonitorHasNoDeviceIdAndLeavesTheMemoryUnknown)
{
    // An arbitrary number posing as a monitor handle. It goes through uintptr_t so that the
    // integer has pointer width before the cast.
    const HMONITOR bogus = reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x7654321));
    WCHAR deviceId[kDisplayDeviceIdLength] = {};
    EXPECT_EQ(E_FAIL, GetDisplayDeviceId(bogus, deviceId));
    // The failed lookup must leave -1 in place, one of the two values that GetFreeVideoMemory
    // takes as unknown.
    INT bytes = -1;
    EXPECT_EQ(E_FAIL, GetAdapterRamWmi(bogus, &bytes));
    EXPECT_EQ(-1, bytes);
}

namespace
{
// Supplies the base class's constructor argument, so the fixture can hold the application as a
// plain member.
class ReportApp : public CD3DApplication
{
public:
    ReportApp() : CD3DApplication("") {}
};

// The application is built with the fixture, before SetUp notes the log's size, so anything logged
// during its construction stays out of Log().
class ReportTest : public ::testing::Test
{
protected:
    void SetUp() override { m_LogStart = g_Log.GetText().size(); }
    std::string Log() const { return LogSince(m_LogStart); }
    bool Logged(const std::string& line) const { return Log().find(line) != std::string::npos; }

    ReportApp app;
    size_t m_LogStart = 0;
};
} // namespace

TEST_F(ReportTest, WritesTheSystemReportWithoutFailures)
{
    app.LogSystemInformation();
    // These are fragments without their values, which differ by machine, and their order is not
    // checked here.
    for (const char* line :
         {"Local date/time: ", "CPU: ", " frequency: current ", " - Microsoft Windows ",
          "User has administrative rights: ", "Screensaver active: ", "Screensaver timeout: "})
        EXPECT_TRUE(Logged(line)) << line << "\n" << Log();
    // The search is case-sensitive, so both spellings are needed.
    EXPECT_FALSE(Logged("FAILED")) << Log();
    EXPECT_FALSE(Logged("failed")) << Log();
}

TEST_F(ReportTest, DescribesTheAdapterWithTheKnownVideoMemory)
{
    D3DADAPTER_IDENTIFIER9 id = {};
    strcpy(id.Description, "Test Adapter");
    strcpy(id.Driver, "test.dll");
    id.VendorId = 0x10DE;
    id.DeviceId = 0x1C82;
    id.SubSysId = 0x11223344;
    id.Revision = 0xA1;
    id.WHQLLevel = 1;
    id.DriverVersion.HighPart = 0x001E000F; // product 30, version 15.
    id.DriverVersion.LowPart = 0x00110BB8;  // .17, build 3000
    // One byte short of 513 MB, so the expected 512MB shows that the size is rounded down to whole
    // megabytes.
    D3DApplicationTestAccess::SetVideoMemory(app, 512 * 1048576 + 1048575);
    app.LogAdapterInfo(id);
    const char* lines[] = {
        "Adapter description: Test Adapter\n",
        "Free video memory: 512MB\n",
        "Chipset VendorId: 4318(10de)\n",
        "Chipset DeviceId: 7298(1c82)\n",
        "Chipset SubSysId: 287454020(11223344)\n",
        "Chipset Revision: 161(a1)\n",
        "Driver description: test.dll\n",
        "Driver WHQLLevel: 1\n",
        "Product ID: 30\n",
        "Version: 15.17\n",
        "Build: 3000\n",
    };
    // Each search starts where the previous line was found, which enforces the order. After a miss
    // the position is npos and the later searches fail as well, so the first failure reported is
    // the one to look at.
    size_t at = 0;
    for (const char* line : lines)
    {
        at = Log().find(line, at);
        EXPECT_NE(std::string::npos, at) << "missing or out of order: " << line;
    }
}

TEST_F(ReportTest, FallsBackToDirectDrawForUnknownVideoMemory)
{
    // Wine's DirectDraw reports a little less than the prefix's VideoMemorySize of 1024 MB.
    for (INT unknown : {-1, 0})
    {
        D3DApplicationTestAccess::SetVideoMemory(app, unknown);
        const UINT bytes = app.GetFreeVideoMemory();
        // The fallback's figure isn't exact, so only a range is checked: above 512 MB and at most
        // 1024 MB.
        EXPECT_GT(bytes, 512u * 1048576u) << unknown;
        EXPECT_LE(bytes, 1024u * 1048576u) << unknown;
    }
    // A known size comes back unchanged, without the DirectDraw fallback.
    D3DApplicationTestAccess::SetVideoMemory(app, 256 * 1048576);
    EXPECT_EQ(256u * 1048576u, app.GetFreeVideoMemory());
}

TEST_F(ReportTest, WritesTheDeviceCapabilitiesInOrder)
{
    D3DCAPS9 caps = {};
    caps.Caps = 1;
    // Expected as 8192, so this value is rounded to the nearest whole number, unlike the megabytes
    // of the adapter report.
    caps.MaxPointSize = 8191.6f;
    caps.GuardBandLeft = -2.0f;
    caps.GuardBandBottom = 4.5f;
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.PixelShaderVersion = D3DPS_VERSION(2, 1);
    // A negative count shows that the field is printed as signed.
    caps.VS20Caps.NumTemps = -3;
    caps.MaxPixelShader30InstructionSlots = 512;
    app.LogDeviceCaps(caps);
    const char* lines[] = {
        "Caps = 1\n",
        "MaxVertexW = 0.000000\n",
        "GuardBand Left,Top,Right,Botton = -2.000000,0.000000,0.000000,4.500000\n",
        "MaxPointSize = 8192\n",
        "VertexShaderVersion = 3.0\n",
        "PixelShaderVersion = 2.1\n",
        "VS20Caps.NumTemps = -3\n",
        "MaxPixelShader30InstructionSlots = 512\n",
    };
    // The expected lines are a sample in report order; others may stand between them.
    size_t at = 0;
    for (const char* line : lines)
    {
        at = Log().find(line, at);
        EXPECT_NE(std::string::npos, at) << "missing or out of order: " << line;
    }
}

TEST_F(ReportTest, LogsTheFormatsTheAdapterSupports)
{
    EXPECT_EQ(0u, app.LogDepthFormats(D3DFMT_X8R8G8B8)); // no Direct3D object yet
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(nullptr, d3d);
    D3DApplicationTestAccess::SetDirect3D(app, d3d);

    // The depth text must be copied before the texture formats are logged, because LogSince reads
    // to the end of the log. Its length then gives the point where the texture part begins.
    const size_t depthStart = g_Log.GetText().size();
    const UINT depth = app.LogDepthFormats(D3DFMT_X8R8G8B8);
    const std::string depthLog = LogSince(depthStart);
    const UINT textures = app.LogTextureFormats(0, D3DFMT_X8R8G8B8);
    const std::string textureLog = LogSince(depthStart + depthLog.size());
    // The pointer is taken back before the release, so the application never holds a released
    // object, not even if a check below fails.
    D3DApplicationTestAccess::SetDirect3D(app, nullptr);
    d3d->Release();

    EXPECT_NE(std::string::npos, depthLog.find(" - D3DFMT_D24S8\n")) << depthLog;
    // Each list is also checked for a format of the other kind, so a query that accepted
    // everything would fail.
    EXPECT_EQ(std::string::npos, depthLog.find("D3DFMT_A8R8G8B8")) << depthLog;
    EXPECT_NE(std::string::npos, textureLog.find(" - D3DFMT_A8R8G8B8\n")) << textureLog;
    EXPECT_NE(std::string::npos, textureLog.find(" - D3DFMT_DXT5\n")) << textureLog;
    EXPECT_EQ(std::string::npos, textureLog.find("D3DFMT_D24S8")) << textureLog;
    // One line per supported format, and the count says so.
    EXPECT_EQ(depth, static_cast<UINT>(std::count(depthLog.begin(), depthLog.end(), '\n')));
    EXPECT_EQ(textures, static_cast<UINT>(std::count(textureLog.begin(), textureLog.end(), '\n')));
}
