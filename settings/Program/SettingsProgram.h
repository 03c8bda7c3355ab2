// The screen-saver file's modes: the settings dialog, the preview, the password change and the
// saver run that starts the installed renderer and waits for it.
#pragma once

#include <string>
#include <windows.h>

// Runs the mode the command line names; the exit code, 0 in every mode and on every failure.
int RunSettingsProgram(const char* commandLine);

// COM for the system-information queries of the settings dialog; results are ignored.
void InitializeCom();

// The settings dialog with the owner (none for 0).
void RunSettingsMode(HWND owner);
// The preview picture in the parent window until the window goes away.
void RunPreviewMode(HWND parent);
// The system's password change for screen savers, when MPR offers it.
void RunChangePassword(HWND owner);
// Starts the installed renderer and waits until it ends.
void RunSaver();

// The translated start-failure text with the error code in place of its "%u"; "%%" reads as
// "%" and any other '%' stays as it is, so a translation is never used as a format.
std::wstring FillErrorCode(const std::wstring& text, unsigned long code);
