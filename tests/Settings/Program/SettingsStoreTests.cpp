// The settings dialog's tree in the registry: the defaults and the weak-hardware rule, the load
// over them, the save of the whole tree and its error box, and the stored language.
#include "Support/StandInRoot.h"
#include "settings/Program/SettingsDlg.h"
#include "settings/Program/SettingsRegistry.h"
#include "settings/Shared/LanguageManager.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include <windows.h>

namespace
{
const UINT kMegabyte = 1048576;

// Stores the text just as given, with its null, and creates the key if needed. A test can thus set
// typed text such as "2: 4" as well as raw or malformed text. The 64-bit view is named here as in
// the two helpers below, so that all three meet the same key.
void WriteStored(const char* name, const std::string& text)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_SUCCESS,
              RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)));
    RegCloseKey(key);
}

// A missing key or value is no error, since the value is gone either way.
void DeleteStored(const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, name);
    RegCloseKey(key);
}

// Every value under the settings key, by name, as text.
std::map<std::string, std::string> StoredValues()
{
    std::map<std::string, std::string> values;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
        return values;
    for (DWORD i = 0;; ++i)
    {
        char name[256] = {};
        // The call overwrites both sizes with the lengths it found, so they must be set again for
        // each value.
        DWORD nameLength = sizeof(name);
        BYTE data[1024] = {};
        // One byte is held back so that the zeroed buffer still ends in a null when the data
        // brings none.
        DWORD size = sizeof(data) - 1;
        // The listing ends at the first error, normally the one for no more values. The buffers
        // take names up to 255 characters and data up to 1023 bytes.
        if (RegEnumValueA(key, i, name, &nameLength, nullptr, nullptr, data, &size) !=
            ERROR_SUCCESS)
            break;
        values[name] = std::string(reinterpret_cast<const char*>(data));
    }
    RegCloseKey(key);
    return values;
}

// Sets an environment variable for one test and puts the old state back.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_Name(name)
    {
        char old[MAX_PATH] = {};
        const DWORD length = GetEnvironmentVariableA(name, old, sizeof(old));
        // The call returns 0 for a missing variable and the needed size when the buffer is too
        // small, so the flag is set just for a value that was read whole.
        m_bHadValue = length > 0 && length < sizeof(old);
        m_OldValue = old;
        SetEnvironmentVariableA(name, value.c_str());
    }
    ~ScopedEnvironment()
    {
        // A null value removes the variable, so one that was not set before does not stay behind
        // as an empty one.
        SetEnvironmentVariableA(m_Name.c_str(), m_bHadValue ? m_OldValue.c_str() : nullptr);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_Name;
    std::string m_OldValue;
    bool m_bHadValue = false;
};

// A file that cannot be opened gives an empty text, so a prompt that was not shown turns up as a
// failed comparison. Binary mode leaves the line ends as they were written.
std::string ReadFile(const std::string& path)
{
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return text;
    char buffer[1024];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    fclose(file);
    return text;
}

class SettingsStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Machine.IsInstalled()); }

    // Declared before the dialog, so it is in place when the dialog is built and goes after it.
    StandInMachineKey m_Machine{false};
    CSettingsDlg m_Dialog;
};
} // namespace

TEST(SettingsDefaultsTest, WeakHardwareTurnsQualityAndAntialiasingOff)
{
    struct Case
    {
        unsigned major;
        unsigned minor;
        UINT videoMemory;
        int quality;
        int antialiasing;
    };
    // Both conditions must hold: pixel shader 3.0 or higher and at least 257 megabytes, which is
    // 269484032 bytes. One byte less already turns both settings off, as does shader 2.0 with 1024
    // megabytes.
    const Case cases[] = {
        {3, 0, 512 * kMegabyte, 4, 2},
        {3, 0, 257 * kMegabyte, 4, 2},
        {3, 0, 257 * kMegabyte - 1, 0, 0},
        {3, 0, 256 * kMegabyte, 0, 0},
        {3, 0, 0, 0, 0},
        {2, 0, 1024 * kMegabyte, 0, 0},
        {2, 0, 257 * kMegabyte, 0, 0},
        {2, 0, 256 * kMegabyte, 0, 0},
        {2, 0, 0, 0, 0},
        {4, 0, 257 * kMegabyte, 4, 2},
        {0, 0, 1024 * kMegabyte, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "PS " << c.major << "." << c.minor << ", " << c.videoMemory << " bytes");
        // A new dialog for each row, so that no setting of the row before can pass for this row's
        // default.
        CSettingsDlg dialog;
        // The version word carries 0xFFFF above the major and minor bytes.
        dialog.m_PrimaryCaps.PixelShaderVersion =
            c.major || c.minor ? D3DPS_VERSION(c.major, c.minor) : 0;
        // The shader version must be in the capabilities before this call, which chooses the
        // defaults by it; the video memory comes as the argument.
        dialog.SetDefaultSettings(c.videoMemory);
        EXPECT_EQ(c.quality, dialog.m_Settings.Get("GraphicsQuality").GetInt());
        EXPECT_EQ(c.antialiasing, dialog.m_Settings.Get("AntialisingLevel").GetInt());
        // The type matters because it is saved with the value: an integer 4 is written as "2: 4".
        EXPECT_EQ(Node::Int, dialog.m_Settings.Get("GraphicsQuality").GetType());
    }
}

TEST_F(SettingsStoreTest, FirstSaveWritesEveryDefaultAsTypedText)
{
    m_Dialog.m_PrimaryCaps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    m_Dialog.SetDefaultSettings(1024 * kMegabyte);
    ASSERT_TRUE(m_Dialog.SaveSettings());

    // Each text is the type number 2, a colon, a space and the value. Whole maps are compared, so
    // an additional value fails the test as well as a missing one. Language and CurMonitor are not
    // expected, which means they have no default.
    const std::map<std::string, std::string> expected = {
        {"AntialisingLevel", "2: 2"},
        {"CameraSpeed", "2: 2"},
        {"DisableMusic", "2: 0"},
        {"DisableOnMouseActivate", "2: 1"},
        {"DisableSound", "2: 0"},
        {"EnableMultiMonitorMode", "2: 1"},
        {"FollowCursor", "2: 1"},
        {"GammaControl", "2: 50"},
        {"GraphicsQuality", "2: 4"},
        {"LookAround", "2: 1"},
        {"ModeFormat", "2: 22"},
        {"MonitorAspectRatio", "2: 4"},
        {"MusicVolumePercentage", "2: 50"},
        {"ShowBlackScreens", "2: 1"},
        {"ShowFPS", "2: 0"},
        {"SoundsVolumePercentage", "2: 50"},
        {"UseDesktopRes", "2: 1"},
        {"WidescreenMode", "2: 0"},
    };
    EXPECT_EQ(expected, StoredValues());
}

TEST_F(SettingsStoreTest, StoredQualityWinsOverTheWeakDefaultButNotTheAntialiasingDefault)
{
    WriteStored("GraphicsQuality", "2: 4");
    m_Dialog.m_PrimaryCaps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    // The defaults come first and the load goes over them. Shader 2.0 sets both settings to 0,
    // then the stored 4 replaces the quality. Nothing is stored for antialiasing, and the load
    // does not work it out again from the new quality, so it stays 0.
    m_Dialog.SetDefaultSettings(1024 * kMegabyte);
    ASSERT_TRUE(m_Dialog.m_Settings.LoadFromRegistry(HKEY_LOCAL_MACHINE, kSettingsKey));

    EXPECT_EQ(4, m_Dialog.m_Settings.Get("GraphicsQuality").GetInt());
    EXPECT_EQ(0, m_Dialog.m_Settings.Get("AntialisingLevel").GetInt());
}

TEST_F(SettingsStoreTest, UnknownAndRawValuesSurviveALoadAndSave)
{
    // Three kinds of value go through the tree: a name without a default, a language that is not
    // one of the four, and below them plain text without a type number. All must come back
    // unchanged, since the save writes the whole tree.
    WriteStored("SoundsInWallpaper", "2: 1");
    WriteStored("Language", "3: es");
    WriteStored("GammaControl", "2: 70");
    WriteStored("AppPath", "C:\\Program Files\\Copper Glen");
    WriteStored("PlayList", "C:\\Music\\a.mp3|");
    m_Dialog.LoadSettings();
    EXPECT_EQ(70, m_Dialog.m_Settings.Get("GammaControl").GetInt());
    ASSERT_TRUE(m_Dialog.SaveSettings());

    const std::map<std::string, std::string> stored = StoredValues();
    // A name that is missing makes at() throw, which fails the test too.
    EXPECT_EQ("2: 1", stored.at("SoundsInWallpaper"));
    EXPECT_EQ("3: es", stored.at("Language"));
    EXPECT_EQ("2: 70", stored.at("GammaControl"));
    EXPECT_EQ("C:\\Program Files\\Copper Glen", stored.at("AppPath"));
    EXPECT_EQ("C:\\Music\\a.mp3|", stored.at("PlayList"));
    // The defaults the key lacked are written beside them.
    EXPECT_EQ("2: 1", stored.at("LookAround"));
}

TEST(SettingsLoadTest, LoadReadsTheFirstAdaptersCapabilitiesAndIdentifier)
{
    // Asks Direct3D directly for the values that the dialog's own load is then compared with.
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d)
        GTEST_SKIP() << "no Direct3D 9 here";
    D3DCAPS9 caps = {};
    D3DADAPTER_IDENTIFIER9 identifier = {};
    d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    d3d->GetAdapterIdentifier(0, 0, &identifier);
    d3d->Release();

    // Direct3D does not start while HKEY_LOCAL_MACHINE is overridden: this load reads the
    // prefix's own settings key, and only reads it.
    CSettingsDlg dialog;
    dialog.LoadSettings();
    EXPECT_EQ(caps.PixelShaderVersion, dialog.m_PrimaryCaps.PixelShaderVersion);
    EXPECT_EQ(caps.MaxTextureWidth, dialog.m_PrimaryCaps.MaxTextureWidth);
    EXPECT_STREQ(identifier.Description, dialog.m_Adapters[0].identifier.Description);
    EXPECT_EQ(identifier.VendorId, dialog.m_Adapters[0].identifier.VendorId);
}

TEST(SettingsSaveFailureTest, ShowsTheTranslatedErrorAndReportsFailure)
{
    struct Case
    {
        const char* language;
        std::string prompt;
    };
    const Case cases[] = {
        {"en", "Prompt: Error!: Error writing to the system registry. Please NOTE: You need to "
               "have sufficient administrative rights to run this program successfully.\n"},
        {"ru", u8"Prompt: Ошибка!: Ошибка записи в системный реестр. Пожалуйста обратите "
               u8"внимание: вы должны иметь соответствующие административные права для "
               u8"успешного запуска этой программы.\n"},
    };
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    const std::string promptFile = std::string(folder) + "copperglen_store_prompts_" +
                                   std::to_string(GetCurrentProcessId()) + ".txt";
    // Both variables must be set before the first save and stay until the last, because the
    // failing save shows its error box.
    ScopedEnvironment logged("COPPERGLEN_PROMPT_LOG", "1");
    ScopedEnvironment file("COPPERGLEN_PROMPT_FILE", promptFile);
    LanguageManager& manager = LanguageManager::Instance();
    // The manager is shared by the whole process, so the language found here is put back at the
    // end.
    const std::string previousLanguage = manager.GetLanguageTag();
    ASSERT_TRUE(manager.SetTextBlock("Screensaver Settings Dialog"));

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(manager.SetLanguage(c.language));
        // Each row compares the whole file, so the prompt of the row before must not be in it.
        DeleteFileA(promptFile.c_str());
        StandInMachineKey machine(true);
        ASSERT_TRUE(machine.IsInstalled());
        CSettingsDlg dialog;
        // Puts values into the tree for the save to write. No hardware is needed, as the memory
        // size is passed in.
        dialog.SetDefaultSettings(0);

        EXPECT_FALSE(dialog.SaveSettings());
        EXPECT_EQ(c.prompt, ReadFile(promptFile));
    }
    DeleteFileA(promptFile.c_str());
    manager.SetLanguage(previousLanguage);
}

TEST_F(SettingsStoreTest, LanguageIsOneOfTheFourForExactlyItsTypedText)
{
    struct Case
    {
        const char* stored; // null: no value
        const char* language;
    };
    // The text must be type number 3, a colon, one space and the tag, with nothing after it. A
    // missing space, a trailing space, a bare tag, another type or an unsupported language all
    // give English, as does no value.
    const Case cases[] = {
        {"3: de", "de"}, {"3: fr", "fr"}, {"3: ru", "ru"},  {"3: en", "en"},
        {"3: es", "en"}, {"3:de", "en"},  {"3: de ", "en"}, {"de", "en"},
        {"2: 1", "en"},  {"", "en"},      {nullptr, "en"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        // Clears what the row before stored; without this the row with no value would read that
        // text instead.
        DeleteStored("Language");
        if (c.stored)
            WriteStored("Language", c.stored);
        EXPECT_EQ(c.language, ReadLanguageSetting());
    }
}
