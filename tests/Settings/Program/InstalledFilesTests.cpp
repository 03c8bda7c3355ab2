// The search for the installed renderer: the program's folder, the installer's registry folders,
// Program Files and the current directory, in that order, over folders the test makes and a
// stand-in for HKEY_LOCAL_MACHINE.
#include "settings/Program/InstalledFiles.h"
#include "settings/Program/SettingsRegistry.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>
#include <windows.h>

namespace fs = std::filesystem;

namespace
{
// A key of the test's own under HKEY_CURRENT_USER stands in for HKEY_LOCAL_MACHINE while a test
// runs, so the prefix's real installer keys are never touched.
class StandInMachineKey
{
public:
    StandInMachineKey()
    {
        m_Path = "Software\\CopperGlenTests\\Installed" + std::to_string(GetCurrentProcessId());
        RegDeleteTreeA(HKEY_CURRENT_USER, m_Path.c_str());
        if (RegCreateKeyExA(HKEY_CURRENT_USER, m_Path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &m_Key, nullptr) != ERROR_SUCCESS)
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

// Written in this program's own view, the one the uninstall keys are read in; the stand-in's
// keys lie outside the redirected part of the registry, so the 64-bit reads see them too.
bool WriteMachineText(const char* key, const char* name, const std::string& text)
{
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const bool written =
        RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(handle);
    return written;
}

enum Place
{
    OwnFolder,
    AppPath,
    InstallLocation,
    WallpaperInstallLocation,
    ProgramFiles,
    CurrentDirectory,
    PlaceCount,
    Nowhere = PlaceCount
};

const char* const kPlaceNames[] = {"own",           "app-path", "install", "wallpaper-install",
                                   "program-files", "current"};

const char kName[] = "Copper Glen 3D Screensaver.exe";

// A folder per candidate, each registry value pointing at its own folder; a test puts the file
// in the places it names.
class FindInstalledFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Machine.IsInstalled());
        char temp[MAX_PATH] = {};
        ASSERT_NE(0u, GetTempPathA(sizeof(temp), temp));
        m_Root =
            std::string(temp) + "copperglen-installed-" + std::to_string(GetCurrentProcessId());
        fs::remove_all(m_Root);
        for (const char* place : kPlaceNames)
            ASSERT_TRUE(fs::create_directories(Folder(place)));
        ASSERT_TRUE(fs::create_directories(ProgramFilesProduct()));
        m_Folders.programFolder = Folder("own") + "\\";
        m_Folders.programFiles = Folder("program-files");
        m_Folders.currentDirectory = Folder("current");
    }
    void TearDown() override { fs::remove_all(m_Root); }

    void PointRegistryAtFolders()
    {
        ASSERT_TRUE(WriteMachineText(kSettingsKey, "AppPath", Folder("app-path")));
        ASSERT_TRUE(WriteMachineText(kUninstallKey, "InstallLocation", Folder("install")));
        ASSERT_TRUE(WriteMachineText(kWallpaperUninstallKey, "InstallLocation",
                                     Folder("wallpaper-install")));
    }

    std::string Folder(const char* place) const { return m_Root + "\\" + place; }
    std::string ProgramFilesProduct() const
    {
        return Folder("program-files") + "\\" + kProductTitle;
    }
    std::string PathIn(Place place) const
    {
        if (place == Nowhere)
            return std::string();
        if (place == ProgramFiles)
            return ProgramFilesProduct() + "\\" + kName;
        return Folder(kPlaceNames[place]) + "\\" + kName;
    }
    void PutFile(Place place)
    {
        const std::string path = PathIn(place);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
        CloseHandle(file);
    }

    StandInMachineKey m_Machine;
    std::string m_Root;
    SystemFolders m_Folders;
};
} // namespace

TEST_F(FindInstalledFileTest, EachCandidateIsFoundAlone)
{
    PointRegistryAtFolders();
    for (int place = OwnFolder; place < PlaceCount; ++place)
    {
        SCOPED_TRACE(kPlaceNames[place]);
        PutFile(static_cast<Place>(place));
        EXPECT_EQ(PathIn(static_cast<Place>(place)), FindInstalledFile(kName, m_Folders));
        fs::remove(PathIn(static_cast<Place>(place)));
    }
}

TEST_F(FindInstalledFileTest, TheFirstCandidateThatHoldsTheFileWins)
{
    PointRegistryAtFolders();
    const struct
    {
        std::initializer_list<Place> holding;
        Place found;
    } cases[] = {
        {{OwnFolder, AppPath, InstallLocation, WallpaperInstallLocation, ProgramFiles,
          CurrentDirectory},
         OwnFolder},
        {{AppPath, InstallLocation, ProgramFiles}, AppPath},
        {{InstallLocation, WallpaperInstallLocation, CurrentDirectory}, InstallLocation},
        {{WallpaperInstallLocation, ProgramFiles}, WallpaperInstallLocation},
        // AppPath names a folder without the renderer: the search goes on.
        {{ProgramFiles, CurrentDirectory}, ProgramFiles},
        {{}, Nowhere},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(kPlaceNames[c.found == Nowhere ? 0 : c.found]);
        for (Place place : c.holding)
            PutFile(place);
        EXPECT_EQ(PathIn(c.found), FindInstalledFile(kName, m_Folders));
        for (Place place : c.holding)
            fs::remove(PathIn(place));
    }
}

TEST_F(FindInstalledFileTest, ADirectoryOfThatNameCounts)
{
    ASSERT_TRUE(fs::create_directory(PathIn(CurrentDirectory)));
    EXPECT_EQ(PathIn(CurrentDirectory), FindInstalledFile(kName, m_Folders));
}

TEST_F(FindInstalledFileTest, WithoutRegistryValuesOrFoldersNothingIsFound)
{
    // The registry values are missing; the file lies where no candidate looks.
    PutFile(AppPath);
    EXPECT_EQ("", FindInstalledFile(kName, m_Folders));
    EXPECT_EQ("", FindInstalledFile(kName, SystemFolders()));
}

TEST_F(FindInstalledFileTest, AValueOfAnotherTypeCountsAsEmpty)
{
    const std::string folder = Folder("app-path");
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0,
                                             KEY_SET_VALUE, nullptr, &key, nullptr));
    RegSetValueExA(key, "AppPath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>(folder.size() + 1));
    RegCloseKey(key);
    PutFile(AppPath);
    EXPECT_EQ("", FindInstalledFile(kName, m_Folders));
}

TEST(GetDirectoryPartTest, KeepsEverythingUpToTheLastBackslash)
{
    const struct
    {
        const char* path;
        const char* directory;
    } cases[] = {
        {"C:\\Program Files\\Copper Glen\\saver.scr", "C:\\Program Files\\Copper Glen\\"},
        {"C:\\folder\\", "C:\\folder\\"},
        {"C:\\", "C:\\"},
        {"saver.scr", ""},
        {"C:/forward/slashes.scr", ""},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.directory, GetDirectoryPart(c.path));
    }
}
