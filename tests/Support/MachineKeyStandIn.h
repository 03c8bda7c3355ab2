// A key of the test's own under HKEY_CURRENT_USER that stands in for HKEY_LOCAL_MACHINE while a
// test runs, so the prefix's real maker's key (with its analytics opt-out) is never touched.
#pragma once

#include <string>
#include <windows.h>

class StandInMachineKey
{
public:
    // A volatile stand-in refuses every non-volatile key below it (error 1021): writes to the
    // maker's key then fail.
    explicit StandInMachineKey(bool volatileKey)
    {
        m_Path = "Software\\CopperGlenTests\\Machine" + std::to_string(GetCurrentProcessId());
        RegDeleteTreeA(HKEY_CURRENT_USER, m_Path.c_str());
        if (RegCreateKeyExA(HKEY_CURRENT_USER, m_Path.c_str(), 0, nullptr,
                            volatileKey ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &m_Key, nullptr) != ERROR_SUCCESS)
            return;
        m_bInstalled = RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_Key) == ERROR_SUCCESS;
    }
    ~StandInMachineKey()
    {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        if (m_Key)
            RegCloseKey(m_Key);
        RegDeleteTreeA(HKEY_CURRENT_USER, m_Path.c_str());
        // Other tests may hold keys beside ours: the parent goes only when it is left empty.
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\CopperGlenTests");
    }
    StandInMachineKey(const StandInMachineKey&) = delete;
    StandInMachineKey& operator=(const StandInMachineKey&) = delete;

    bool IsInstalled() const { return m_bInstalled; }

private:
    std::string m_Path;
    HKEY m_Key = nullptr;
    bool m_bInstalled = false;
};
