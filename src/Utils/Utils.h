// Small helpers used across the renderer: printf-style formatting, a uniform random float,
// the registry string helpers with the WOW64 view test, whole-file and line-list loaders and COM
// release.
#pragma once

#include <string>
#include <type_traits>
#include <vector>
#include <windows.h>

// The output is cut to nothing beyond kFormatStringLimit characters.
const int kFormatStringLimit = 4090;

std::string FormatString(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(gnu_printf, 1, 2)))
#endif
    ;

// Lets callers keep a format held in a text object; a literal format takes the overload above,
// whose arguments the compiler checks.
template <typename Text, typename... Args,
          typename = std::enable_if_t<std::is_same<Text, std::string>::value>>
std::string FormatString(const Text& format, Args... args)
{
    return FormatString(format.c_str(), args...);
}

// A value in [a, b], both ends included, in 32768 steps of rand().
float RandomFloat(float a, float b);

bool IsWow64();

// Both return S_OK or E_FAIL. With use64BitView a 32-bit process under WOW64 reaches the
// 64-bit keys, so the renderer and the settings program see the same values.
HRESULT RegReadString(HKEY hive, const char* subKey, const char* valueName, std::string& out,
                      bool use64BitView);
HRESULT RegWriteString(HKEY hive, const char* subKey, const char* valueName,
                       const std::string& text, bool use64BitView);

// The whole file, read in binary; false when it cannot be opened or read through.
bool ReadWholeFile(const char* path, std::string& bytes);

// Replaces lines with the file's lines, split at runs of CR and LF; a missing or empty file
// is logged and leaves lines as they were.
void LoadStringsFile(const char* name, std::vector<std::string>& lines);

// The text as a regular expression that matches exactly that text: names from scene packs and
// scripts go into patterns this way, so a dot or a bracket in a name stays literal.
std::string EscapeRegex(const std::string& text);

// Counted conversions between a code page (CP_ACP, CP_UTF8, 1251...) and UTF-16; the empty text
// when the system cannot convert the text. Characters a code page lacks become its default one.
std::wstring MultiByteToWide(const std::string& text, UINT codepage);
std::string WideToMultiByte(const std::wstring& text, UINT codepage);

// A port number from 1 to 65535 written in decimal digits alone; 0 for any other text.
unsigned ParsePortNumber(const std::string& text);

template <typename Interface> void ReleaseComPtr(Interface*& holder)
{
    if (!holder)
        return;
    holder->Release();
    holder = nullptr;
}
