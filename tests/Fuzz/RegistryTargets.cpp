// Registry values as the renderer and the settings tree read them. An input is a text of values,
// one a line: KEY <tab> NAME <tab> TYPE <tab> DATA, where KEY is "maker" (the maker's key),
// "settings" (the product's key) or a sub-key path below the product's key; TYPE is SZ,
// EXPAND_SZ, MULTI_SZ, DWORD, QWORD, BINARY, NONE or a type number; DATA takes the escapes \0,
// \t, \\ and \xHH and is stored as written, with no NUL added, so that a text may be
// unterminated, empty, oversized or of the wrong type. The values are written into a private key
// that stands in for HKEY_LOCAL_MACHINE while the readers run, so nothing else in the prefix sees
// them.
#include "FuzzTarget.h"

#include "Utils/Utils.h"
#include "settings/Shared/AnalyticsRegistry.h"
#include "settings/Shared/AnalyticsSettings.h"
#include "settings/Shared/HttpConnection.h"
#include "settings/Shared/Node.h"

#ifdef COPPERGLEN_FUZZ_DEVICE
#include "city/CopperGlen.h"
#endif

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const char kMakerKey[] = "Software\\Vantorelle";
const char kProductKey[] = "Software\\Vantorelle\\Copper Glen 3D Screensaver";

// Every name the renderer reads with RegReadString, under the maker's and the product's keys.
const char* const kMakerNames[] = {"EnableShowFPS",  "EnableVSync",    "LogsRootDir",
                                   "DisableLogging", "CustomFPSLimit", "EnableVideoRecording"};
const char* const kProductNames[] = {"AppPath", "Language", "LastErrorReportTime"};

struct RegistryValue
{
    std::string Key;
    std::string Name;
    DWORD Type = REG_SZ;
    std::string Data;
};

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\' || i + 1 == text.size())
        {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == '0')
            out += '\0';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < text.size())
        {
            const std::string hex = text.substr(i + 1, 2);
            out += static_cast<char>(strtoul(hex.c_str(), nullptr, 16));
            i += hex.size();
        }
        else
            out += c;
    }
    return out;
}

DWORD TypeOf(const std::string& word)
{
    const struct
    {
        const char* name;
        DWORD type;
    } types[] = {{"SZ", REG_SZ},       {"EXPAND_SZ", REG_EXPAND_SZ}, {"MULTI_SZ", REG_MULTI_SZ},
                 {"DWORD", REG_DWORD}, {"QWORD", REG_QWORD},         {"BINARY", REG_BINARY},
                 {"NONE", REG_NONE}};
    for (const auto& t : types)
        if (word == t.name)
            return t.type;
    return static_cast<DWORD>(strtoul(word.c_str(), nullptr, 0));
}

// A number as DWORD or QWORD data; any other text is stored as its bytes, the wrong size.
std::string NumberData(const std::string& data, size_t width)
{
    char* end = nullptr;
    const unsigned long long value = strtoull(data.c_str(), &end, 0);
    if (data.empty() || *end != '\0')
        return data;
    return std::string(reinterpret_cast<const char*>(&value), width);
}

std::vector<RegistryValue> ParseValues(const std::vector<uint8_t>& input)
{
    std::vector<RegistryValue> values;
    const std::string text(input.begin(), input.end());
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields;
        size_t at = 0;
        for (int i = 0; i < 3; ++i)
        {
            const size_t tab = line.find('\t', at);
            if (tab == std::string::npos)
                break;
            fields.push_back(line.substr(at, tab - at));
            at = tab + 1;
        }
        if (fields.size() != 3)
            continue;
        RegistryValue value;
        value.Key = fields[0];
        value.Name = Unescape(fields[1]);
        value.Type = TypeOf(fields[2]);
        value.Data = Unescape(line.substr(at));
        if (value.Type == REG_DWORD)
            value.Data = NumberData(value.Data, 4);
        else if (value.Type == REG_QWORD)
            value.Data = NumberData(value.Data, 8);
        values.push_back(value);
    }
    return values;
}

std::string KeyPath(const std::string& key)
{
    if (key == "maker")
        return kMakerKey;
    if (key == "settings")
        return kProductKey;
    return std::string(kProductKey) + "\\" + key;
}

// A key of the driver's own under HKEY_CURRENT_USER, standing in for HKEY_LOCAL_MACHINE for
// this process while it is installed.
class PrivateMachineKey
{
public:
    PrivateMachineKey()
    {
        m_Path = "Software\\Vantorelle Fuzz\\" + std::to_string(GetCurrentProcessId());
        RegDeleteTreeA(HKEY_CURRENT_USER, m_Path.c_str());
        if (RegCreateKeyExA(HKEY_CURRENT_USER, m_Path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &m_Key, nullptr) != ERROR_SUCCESS)
            return;
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_Key);
    }
    ~PrivateMachineKey()
    {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        if (m_Key)
            RegCloseKey(m_Key);
        RegDeleteTreeA(HKEY_CURRENT_USER, m_Path.c_str());
    }
    PrivateMachineKey(const PrivateMachineKey&) = delete;
    PrivateMachineKey& operator=(const PrivateMachineKey&) = delete;

    bool IsInstalled() const { return m_Key != nullptr; }

private:
    std::string m_Path;
    HKEY m_Key = nullptr;
};

void WriteValue(const RegistryValue& value)
{
    // As the renderer reads them: the 64-bit view, also from the 32-bit driver.
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, KeyPath(value.Key).c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, value.Name.c_str(), 0, value.Type,
                   reinterpret_cast<const BYTE*>(value.Data.data()),
                   static_cast<DWORD>(value.Data.size()));
    RegCloseKey(key);
}

#ifdef COPPERGLEN_FUZZ_DEVICE
// The renderer's settings steps that read the registry, without a window or a device.
class RegistryReadingApp : public CopperGlen
{
public:
    RegistryReadingApp() : CopperGlen(std::string()) {}

    void ReadEverything()
    {
        PrepareDevice();
        CopyStartupDisplaySettings();
        ApplyCustomFrameRateLimit();
        LogFilePath();
        GetLanguage();
    }
};
#endif

void ReadRegistry(Fuzz::FuzzContext&, const std::vector<uint8_t>& input)
{
    PrivateMachineKey machine;
    if (!machine.IsInstalled())
        return;
    for (const RegistryValue& value : ParseValues(input))
        WriteValue(value);

    std::string text;
    for (const char* name : kMakerNames)
        RegReadString(HKEY_LOCAL_MACHINE, kMakerKey, name, text, true);
    for (const char* name : kProductNames)
        RegReadString(HKEY_LOCAL_MACHINE, kProductKey, name, text, true);

    // The analytics values as both programs read them, and the collection host as the
    // connection takes it apart.
    IsAnalyticsDisabled();
    GetClientGuid();
    IncrementSessionCount();
    const AnalyticsSettings analytics = ReadAnalyticsSettings();
    HttpConnection connection(true, analytics.host, "fuzz");

    // The settings tree as the settings program reads it, and written back as it saves it.
    Node settings;
    if (settings.LoadFromRegistry(HKEY_LOCAL_MACHINE, kProductKey))
        settings.SaveToRegistry(HKEY_LOCAL_MACHINE, std::string(kProductKey) + " saved");

#ifdef COPPERGLEN_FUZZ_DEVICE
    RegistryReadingApp app;
    app.ReadEverything();
#endif
}

const bool registered = Fuzz::RegisterTarget(
    {"registry", {"tests/Fuzz/seeds/registry"}, "*.txt", Fuzz::InputKind::Text, ReadRegistry});
} // namespace
