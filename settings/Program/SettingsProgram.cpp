// The modes of the screen-saver file.
#include "settings/Program/SettingsProgram.h"

#include "Utils/UIPrompt.h"
#include "Utils/Utils.h"
#include "settings/Program/CommandLine.h"
#include "settings/Program/InstalledFiles.h"
#include "settings/Program/SettingsDlg.h"
#include "settings/Program/SettingsRegistry.h"
#include "settings/Shared/LanguageManager.h"

#include <commctrl.h>
#include <cstdint>
#include <objbase.h>
#include <vector>

namespace
{
const char kSettingsTextBlock[] = "Screensaver Settings Dialog";

// Created on first use, destroyed at process exit.
CSettingsDlg& SettingsDialog()
{
    // Only RunSettingsMode asks for the dialog, so the other modes never construct it. Its
    // destructor runs after that function's CoUninitialize and must not rely on COM.
    static CSettingsDlg dialog;
    return dialog;
}

HWND WindowFromNumber(uint32_t number)
{
    // Window handles carry 32 significant bits, so widening the number through uintptr_t is enough
    // on 64-bit Windows too. Zero becomes a null handle, which DoModal takes as no owner.
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(number));
}

// The saver run's boxes speak the language the user chose in the settings dialog.
LanguageManager& StoredLanguage()
{
    // RunSaver comes here only on its failure paths, so a normal start does not read the language.
    LanguageManager& manager = LanguageManager::Instance();
    manager.SetLanguage(ReadLanguageSetting());
    manager.SetTextBlock(kSettingsTextBlock);
    return manager;
}

void ShowErrorBox(LanguageManager& manager, const std::wstring& text)
{
    ShowPrompt(nullptr, text, manager.TranslateWide("Error!"), MB_ICONERROR);
}

// The calling convention and parameters must match the export exactly, since GetProcAddress gives
// the compiler nothing to check.
typedef DWORD(WINAPI* PwdChangePasswordFunction)(LPCSTR, HWND, DWORD, LPVOID);
} // namespace

int RunSettingsProgram(const char* commandLine)
{
    const CommandLine line = ParseCommandLine(commandLine);
    const HWND window = WindowFromNumber(line.window);
    switch (line.mode)
    {
    case CommandLineMode::Settings:
        RunSettingsMode(window);
        break;
    case CommandLineMode::Preview:
        RunPreviewMode(window);
        break;
    case CommandLineMode::ChangePassword:
        RunChangePassword(window);
        break;
    case CommandLineMode::Nothing:
        break;
    case CommandLineMode::Run:
        RunSaver();
        break;
    }
    // The result is 0 whatever the mode did; RunSaver reports its failures in message boxes
    // instead.
    return 0;
}

void InitializeCom()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Process-wide security can be set only once, after COM is initialized and before any
    // interface is marshaled. The -1 lets COM choose the authentication services.
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                         RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
}

void RunSettingsMode(HWND owner)
{
    InitializeCom();
    // The trackbars are bar classes; the website link is a SysLink, which needs its own class.
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_BAR_CLASSES | ICC_LINK_CLASS;
    // Must come before DoModal: a dialog whose template names an unregistered control class is not
    // created.
    InitCommonControlsEx(&controls);
    // Blocks until the dialog closes, so COM stays available to its handlers throughout.
    SettingsDialog().DoModal(owner);
    CoUninitialize();
}

void RunPreviewMode(HWND)
{
    // The preview picture is not drawn yet: the mode ends at once.
}

void RunChangePassword(HWND owner)
{
    HMODULE mpr = LoadLibraryA("MPR.DLL");
    if (!mpr)
        return;
    // Through the generic function type, the cast to the real signature is a deliberate one.
    const auto changePassword = reinterpret_cast<PwdChangePasswordFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(mpr, "PwdChangePasswordA")));
    // The export belongs to the Windows 9x line; where it is absent the mode ends silently.
    if (changePassword)
        changePassword("SCRSAVE", owner, 0, nullptr);
    // The function pointer leads into this library, so it is released only after the call has
    // returned.
    FreeLibrary(mpr);
}

void RunSaver()
{
    const std::string path = FindInstalledFile(kRendererFileName);
    if (path.empty() || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
    {
        LanguageManager& manager = StoredLanguage();
        ShowErrorBox(manager, manager.TranslateWide(
                                  "Can't find the main file! Please reinstall screensaver."));
        return;
    }
    // Becomes the renderer's working directory; without a stored one, the folder of the renderer
    // itself serves.
    std::string directory = ReadInstallDirectory();
    if (directory.empty())
        directory = GetDirectoryPart(path);
    // The path alone, no switch: the renderer then runs as the screen saver.
    const std::string command = "\"" + path + "\"";
    // CreateProcessA takes a non-const, null-terminated string, hence the copy. The quotes keep a
    // path with spaces from being split at the first space.
    std::vector<char> commandBuffer(command.begin(), command.end());
    commandBuffer.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, commandBuffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        directory.c_str(), &startup, &process))
    {
        // Taken before anything else can overwrite it.
        const DWORD error = GetLastError();
        LanguageManager& manager = StoredLanguage();
        ShowErrorBox(manager, FillErrorCode(manager.TranslateWide("Can't start the screensaver! "
                                                                  "Error code: %u. Please try to "
                                                                  "restart your computer."),
                                            error));
        return;
    }
    // Keeps this process alive for as long as the renderer runs.
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// Replaces the first %u with the code and turns %% into %; everything else is copied, so a
// translation never acts as a printf format. With code 5, "%u, 100%%, %u" gives "5, 100%, %u".
std::wstring FillErrorCode(const std::wstring& text, unsigned long code)
{
    std::wstring filled;
    bool codePlaced = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // At the last character the lookahead is a null, so a trailing lone % is copied as it is.
        const wchar_t next = i + 1 < text.size() ? text[i + 1] : L'\0';
        if (text[i] == L'%' && next == L'%')
        {
            filled += L'%';
            // Skips the second percent sign. Otherwise "%%u" with code 5 would become "%5" instead
            // of "%u".
            ++i;
        }
        else if (text[i] == L'%' && next == L'u' && !codePlaced)
        {
            filled += std::to_wstring(code);
            codePlaced = true;
            ++i;
        }
        else
            filled += text[i];
    }
    return filled;
}
