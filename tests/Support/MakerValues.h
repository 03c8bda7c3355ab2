// Values of the maker's registry key (HKLM "Software\Vantorelle", 64-bit view) in the shared test
// prefix: written, read and deleted by tests, and a guard that puts a value back as it was.
#pragma once

#include <optional>
#include <string>
#include <vector>
#include <windows.h>

// Construction copies a registry value's type and raw bytes, and destruction writes them back, or
// deletes the value if there was none, so a test may change it freely in between. The static
// helpers serve tests directly, and the destructor uses two of them. Each operation opens and
// closes the key itself, with KEY_WOW64_64KEY, so that 32-bit and 64-bit builds reach the same
// view.
class SavedMakerValue
{
public:
    static constexpr const char kKey[] = "Software\\Vantorelle";

    explicit SavedMakerValue(const char* name) : m_Name(name)
    {
        HKEY key = nullptr;
        // A missing key is treated like a missing value: m_bPresent stays false and the destructor
        // deletes whatever the test wrote.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
            ERROR_SUCCESS)
            return;
        DWORD size = 0;
        // The first query, without a buffer, only yields the size; the second fetches the data.
        if (RegQueryValueExA(key, name, nullptr, &m_Type, nullptr, &size) == ERROR_SUCCESS)
        {
            m_Data.resize(size);
            m_bPresent = RegQueryValueExA(key, name, nullptr, &m_Type, m_Data.data(), &size) ==
                         ERROR_SUCCESS;
        }
        RegCloseKey(key);
    }
    ~SavedMakerValue()
    {
        if (m_bPresent)
            Write(m_Name.c_str(), m_Type, m_Data.data(), static_cast<DWORD>(m_Data.size()));
        else
            Delete(m_Name.c_str());
    }
    SavedMakerValue(const SavedMakerValue&) = delete;
    SavedMakerValue& operator=(const SavedMakerValue&) = delete;

    static bool Write(const char* name, DWORD type, const BYTE* data, DWORD size)
    {
        HKEY key = nullptr;
        // Creates the key when it is absent. Delete removes just the value, so a key made here
        // remains.
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return false;
        const bool written = RegSetValueExA(key, name, 0, type, data, size) == ERROR_SUCCESS;
        RegCloseKey(key);
        return written;
    }
    static bool WriteText(const char* name, const std::string& text)
    {
        // The size of a REG_SZ includes the terminating null: "abc" is stored as 4 bytes.
        return Write(name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>(text.size() + 1));
    }
    static void Delete(const char* name)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key) !=
            ERROR_SUCCESS)
            return;
        // The result is ignored, so deleting a value that isn't there does nothing.
        RegDeleteValueA(key, name);
        RegCloseKey(key);
    }
    // The text of a REG_SZ value of up to 255 characters; none for a missing value or another type.
    static std::optional<std::string> ReadText(const char* name)
    {
        char text[256] = {};
        // One byte is held back so that a text stored without its terminating null still ends at
        // the zeroed last byte. Data too long for the buffer makes the query fail and reads as
        // none.
        DWORD size = sizeof(text) - 1;
        DWORD type = 0;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
            ERROR_SUCCESS)
            return std::nullopt;
        const LONG result =
            RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        if (result != ERROR_SUCCESS || type != REG_SZ)
            return std::nullopt;
        return std::string(text);
    }

private:
    std::string m_Name;
    bool m_bPresent = false;
    DWORD m_Type = 0;
    std::vector<BYTE> m_Data;
};
