// Keys of the test's own under HKEY_CURRENT_USER that stand in for a predefined root
// (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER) while a test runs, so the prefix's real keys are never
// touched. Stand-ins go in the reverse order of their making.
#pragma once

#include <string>
#include <windows.h>

// A volatile stand-in refuses every non-volatile key below it (error 1021): writes of the
// settings, the maker's key or the Run value then fail.
class StandInRoot
{
public:
    StandInRoot(HKEY root, const char* name, bool volatileKey) : m_Root(root)
    {
        m_Path = std::string(kTestsKey) + "\\" + name + std::to_string(GetCurrentProcessId());
        RegDeleteTreeA(HKEY_CURRENT_USER, m_Path.c_str());
        // A volatile parent would refuse every other test's lasting keys beside ours.
        HKEY parent = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kTestsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &parent, nullptr) == ERROR_SUCCESS)
            RegCloseKey(parent);
        if (RegCreateKeyExA(HKEY_CURRENT_USER, m_Path.c_str(), 0, nullptr,
                            volatileKey ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &m_Key, nullptr) != ERROR_SUCCESS)
            return;
        m_bInstalled = RegOverridePredefKey(m_Root, m_Key) == ERROR_SUCCESS;
    }
    ~StandInRoot()
    {
        RegOverridePredefKey(m_Root, nullptr);
        if (m_Key)
            RegCloseKey(m_Key);
        RegDeleteTreeA(HKEY_CURRENT_USER, m_Path.c_str());
        // Other tests may hold keys beside ours: the parent goes only when it is left empty.
        RegDeleteKeyA(HKEY_CURRENT_USER, kTestsKey);
    }
    StandInRoot(const StandInRoot&) = delete;
    StandInRoot& operator=(const StandInRoot&) = delete;

    bool IsInstalled() const { return m_bInstalled; }

private:
    static constexpr const char* kTestsKey = "Software\\CopperGlenTests";

    HKEY m_Root;
    std::string m_Path;
    HKEY m_Key = nullptr;
    bool m_bInstalled = false;
};

// The stand-in for HKEY_LOCAL_MACHINE.
class StandInMachineKey : public StandInRoot
{
public:
    explicit StandInMachineKey(bool volatileKey)
        : StandInRoot(HKEY_LOCAL_MACHINE, "Machine", volatileKey)
    {
    }
};
