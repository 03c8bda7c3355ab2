// Formatting, random float, WOW64 test, registry strings and the strings-file loader.
#include "Utils/Utils.h"

#include "Utils/Log.h"
#include "Utils/Storage.h"

#include <algorithm>
#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace
{
// Has to stay at least kFormatStringLimit + 2, since FormatString offers vsnprintf that many bytes
// of a buffer this long.
const int kFormatBufferSize = 4096;

// Through the generic function type, the cast to the real signature is a deliberate one.
template <typename Function> Function LookUp(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The flag is added to the access mask only for a process under WOW64; 0 leaves the mask, and so
// the default registry view, unchanged.
REGSAM ViewFlag(bool use64BitView)
{
    return use64BitView && IsWow64() ? KEY_WOW64_64KEY : 0;
}

// The text is cut at its first NUL, or at the returned size when the data holds none.
std::string TextOfRegistryData(const std::vector<char>& data, DWORD size)
{
    const char* begin = data.data();
    const char* end = begin + size;
    const char* nul = std::find(begin, end, '\0');
    return std::string(begin, nul);
}
} // namespace

// An empty result stands for three cases: nothing to print, a formatting error, or output over the
// limit. Text of 4090 characters comes back whole, while 4091 gives the empty string and not a
// shortened one.
std::string FormatString(const char* format, ...)
{
    char buffer[kFormatBufferSize] = {};
    va_list args;
    va_start(args, format);
    // One byte beyond the limit is offered, so that both the C99 count (the full length) and the
    // legacy count (-1 or the fitted length) tell an over-long output by n > kFormatStringLimit.
    int n = vsnprintf(buffer, kFormatStringLimit + 2, format, args);
    va_end(args);
    if (n < 1 || n > kFormatStringLimit)
        return std::string();
    return std::string(buffer, static_cast<size_t>(n));
}

float RandomFloat(float a, float b)
{
    // Matches a RAND_MAX of 32767, as in Microsoft's runtime; a larger one would push results past
    // b. With a = 2 and b = 4, rand() = 0 gives 2 and 32767 gives 4.
    const float scale = 1.0f / 32767.0f;
    float r = static_cast<float>(rand()) * scale;
    r = r * (b - a);
    return r + a;
}

// Both functions are looked up at run time, and a missing one counts as false. A 64-bit process
// also gets false, as it already sees the 64-bit registry keys.
bool IsWow64()
{
    HMODULE kernel = GetModuleHandleA("kernel32");
    if (!kernel)
        return false;
    typedef void(WINAPI * NativeSystemInfoFn)(LPSYSTEM_INFO);
    auto nativeSystemInfo = LookUp<NativeSystemInfoFn>(kernel, "GetNativeSystemInfo");
    if (!nativeSystemInfo)
        return false;
    SYSTEM_INFO info;
    nativeSystemInfo(&info);
    typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, PBOOL);
    auto isWow64Process = LookUp<IsWow64ProcessFn>(kernel, "IsWow64Process");
    BOOL wow64 = FALSE;
    if (!isWow64Process || !isWow64Process(GetCurrentProcess(), &wow64))
        return false;
    return wow64 != FALSE;
}

// Asks twice: first for type and size, then for the data. On E_FAIL out keeps its earlier content.
HRESULT RegReadString(HKEY hive, const char* subKey, const char* valueName, std::string& out,
                      bool use64BitView)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(hive, subKey, 0, KEY_READ | ViewFlag(use64BitView), &key) != ERROR_SUCCESS)
        return E_FAIL;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
    {
        RegCloseKey(key);
        return E_FAIL;
    }
    // The reported size bounds the read; a value that grew meanwhile fails with ERROR_MORE_DATA.
    std::vector<char> data(size + 1, '\0');
    // Here size goes in as the limit and comes back as the count of bytes read. The type is
    // checked again because the value may have been replaced since the first query.
    if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ)
    {
        RegCloseKey(key);
        return E_FAIL;
    }
    if (RegCloseKey(key) != ERROR_SUCCESS)
        return E_FAIL;
    // A value of zero bytes still returns S_OK but leaves out as it was.
    if (size != 0)
        out = TextOfRegistryData(data, size);
    return S_OK;
}

HRESULT RegWriteString(HKEY hive, const char* subKey, const char* valueName,
                       const std::string& text, bool use64BitView)
{
    // The class parameter is a non-const char pointer, so a literal cannot be passed directly.
    char noClass[] = "";
    HKEY key = nullptr;
    if (RegCreateKeyExA(hive, subKey, 0, noClass, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE | ViewFlag(use64BitView), nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    // Stored with its terminating NUL, as readers of REG_SZ expect.
    const DWORD size = static_cast<DWORD>(text.size() + 1);
    if (RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       size) != ERROR_SUCCESS)
    {
        RegCloseKey(key);
        return E_FAIL;
    }
    // Asks for the key to be written to disk before returning; the outcome does not affect the
    // result.
    RegFlushKey(key);
    RegCloseKey(key);
    return S_OK;
}

// If the file cannot be opened, bytes stays untouched; if a read fails midway, it holds the part
// read so far.
bool ReadWholeFile(const char* path, std::string& bytes)
{
    FILE* stream = path ? std::fopen(path, "rb") : nullptr;
    if (!stream)
        return false;
    bytes.clear();
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), stream)) > 0)
        bytes.append(chunk, got);
    // fread returns 0 both at the end and on an error, so the stream must be asked before it is
    // closed.
    const bool readAll = !std::ferror(stream);
    std::fclose(stream);
    return readAll;
}

void LoadStringsFile(const char* name, std::vector<std::string>& lines)
{
    Storage::CMainStorage& storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* file = storage.Open(name);
    const uint32_t size = file ? file->GetSize() : 0;
    if (size == 0)
    {
        g_Log.Error("Failed to open strings file name \"%s\".\n", name);
        if (file)
            storage.Close(file);
        return;
    }
    std::string text(size, '\0');
    file->Read(&text[0], static_cast<int32_t>(size));
    storage.Close(file);
    std::vector<std::string> result;
    // A run of breaks counts as one, so blank lines vanish, but a break at the very end leaves an
    // empty last entry: "a\r\n\r\nb\r\n" gives "a", "b" and "".
    boost::split(result, text, boost::is_any_of("\r\n"), boost::token_compress_on);
    lines.swap(result);
}

std::string EscapeRegex(const std::string& text)
{
    // A hyphen is not escaped, so the result belongs outside a bracketed character class. For
    // example, "a.b[1]" becomes "a\.b\[1\]".
    static const std::string special = "\\^$.|?*+()[]{}";
    std::string escaped;
    escaped.reserve(text.size() * 2);
    for (char c : text)
    {
        if (special.find(c) != std::string::npos)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

unsigned ParsePortNumber(const std::string& text)
{
    // Five digits reach at most 99999, so the sum below cannot overflow. Leading zeros count
    // towards the five: "00080" gives 80, "000080" gives 0.
    if (text.empty() || text.size() > 5)
        return 0;
    unsigned port = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return 0;
        port = port * 10 + static_cast<unsigned>(c - '0');
    }
    return port <= 65535 ? port : 0;
}

std::wstring MultiByteToWide(const std::string& text, UINT codepage)
{
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX))
        return std::wstring();
    const int length = static_cast<int>(text.size());
    // The first call only measures. With an explicit length no terminator is counted, and NULs
    // inside the text are converted like other characters.
    const int units = MultiByteToWideChar(codepage, 0, text.data(), length, nullptr, 0);
    if (units <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(codepage, 0, text.data(), length, &wide[0], units);
    return wide;
}

std::string WideToMultiByte(const std::wstring& text, UINT codepage)
{
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX))
        return std::string();
    const int units = static_cast<int>(text.size());
    // The two last arguments must be null for CP_UTF8, or the call fails. Bytes can outnumber
    // units: the euro sign is one unit and three UTF-8 bytes.
    const int bytes =
        WideCharToMultiByte(codepage, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::string();
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(codepage, 0, text.data(), units, &out[0], bytes, nullptr, nullptr);
    return out;
}
