// The maker's registry key and the analytics values kept under it: the opt-out switch, the
// client identifier and the session counter, shared by the renderer and the settings program.
#pragma once

#include <string>

// HKLM, always in the 64-bit view, so both programs read the same values.
constexpr const char kVendorKey[] = "Software\\Vantorelle";

// True when "DisableAnalytics" is there as a readable string, whatever its text.
bool IsAnalyticsDisabled();

struct ClientGuid
{
    std::string id; // empty when none could be read or stored: analytics is off for the run
    bool created = false;
};

// The stored "ClientGuid", or a new one stored now.
ClientGuid GetClientGuid();

// The stored "SessionCount" plus one (1 when it does not count), written back.
int IncrementSessionCount();

// Non-empty and only the digits 0 to 9.
bool IsDigitString(const std::string& text);

// A string value of the maker's key, or the fallback when it is missing or no REG_SZ.
std::string ReadVendorSetting(const char* valueName, const std::string& fallback);
