// The analytics values of the maker's key: the opt-out switch, the client identifier and the
// session counter, always read and written in the 64-bit view.
#include "settings/Shared/AnalyticsRegistry.h"

#include "Utils/Utils.h"

#include <cstdint>

#include <objbase.h>
#include <windows.h>

namespace
{
const int kLargestCountingSession = 2147483646;

// True and the text only for a readable REG_SZ value; an empty string value reads as "".
bool ReadVendorString(const char* valueName, std::string& text)
{
    text.clear();
    return SUCCEEDED(RegReadString(HKEY_LOCAL_MACHINE, kVendorKey, valueName, text, true));
}

bool WriteVendorString(const char* valueName, const std::string& text)
{
    return SUCCEEDED(RegWriteString(HKEY_LOCAL_MACHINE, kVendorKey, valueName, text, true));
}

std::string FormatGuid(const GUID& guid)
{
    return FormatString("%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                        static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3,
                        guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                        guid.Data4[5], guid.Data4[6], guid.Data4[7]);
}

// The stored count, or -1 when the text is no digit run or its number is too large to go on.
int ParseStoredCount(const std::string& text)
{
    if (!IsDigitString(text))
        return -1;
    int64_t number = 0;
    for (char c : text)
    {
        number = number * 10 + (c - '0');
        if (number > kLargestCountingSession)
            return -1;
    }
    return static_cast<int>(number);
}
} // namespace

bool IsAnalyticsDisabled()
{
    std::string text;
    return ReadVendorString("DisableAnalytics", text);
}

ClientGuid GetClientGuid()
{
    ClientGuid result;
    // A stored empty id stays as it is: analytics keeps off rather than making a second id.
    if (ReadVendorString("ClientGuid", result.id))
        return result;
    result.id.clear();
    GUID guid = {};
    if (FAILED(CoCreateGuid(&guid)))
        return result;
    const std::string id = FormatGuid(guid);
    if (!WriteVendorString("ClientGuid", id))
        return result;
    result.id = id;
    result.created = true;
    return result;
}

int IncrementSessionCount()
{
    std::string text;
    int stored = -1;
    if (ReadVendorString("SessionCount", text))
        stored = ParseStoredCount(text);
    const int count = stored >= 0 ? stored + 1 : 1;
    // A count that cannot be written back still serves this run.
    WriteVendorString("SessionCount", std::to_string(count));
    return count;
}

bool IsDigitString(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::string ReadVendorSetting(const char* valueName, const std::string& fallback)
{
    std::string text;
    if (!ReadVendorString(valueName, text))
        return fallback;
    return text;
}
