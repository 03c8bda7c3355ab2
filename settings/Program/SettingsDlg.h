// The settings dialog: the settings tree with its defaults, the machine's adapters and monitors,
// and the controls that edit the tree until OK writes it.
#pragma once

#include "settings/Program/DisplayTables.h"
#include "settings/Program/ModalDialog.h"
#include "settings/Shared/Node.h"

#include <d3d9.h>
#include <string>

class CSettingsDlg : public CModalDialog
{
public:
    CSettingsDlg();
    ~CSettingsDlg() override;

    // Dialog 2003 over the owner (none when null); every way out ends it with 0.
    INT_PTR DoModal(HWND owner);

    // Defaults, then what the registry holds; the primary capabilities and the first adapter's
    // identifier come from a Direct3D object made here.
    void LoadSettings();
    // The defaults, the graphics quality from the primary capabilities' pixel-shader version
    // and the video memory the caller measured.
    void SetDefaultSettings(UINT videoMemoryBytes);
    // Writes the whole tree; on failure shows the translated error box. False on failure.
    bool SaveSettings();

    // Fills the adapter and monitor tables from the Direct3D object (E_FAIL with none, or when
    // no adapter is listed), corrects "CurMonitor" and sends the usage hit.
    HRESULT EnumerateDisplayModes(IDirect3D9* d3d);
    // The index of the mode in the adapter entry's first device that holds it, else 0.
    UINT FindModeIndex(UINT adapterIndex, UINT width, UINT height, D3DFORMAT format) const;

    // The monitor list from the tables, with the multi-monitor entries on an adapter group.
    void FillMonitorList();
    void UpdateAntialiasingLabel();
    void UpdateCameraSpeedLabel();
    void UpdateVolumeLabel(HWND label, int value);

    Node m_Settings;
    D3DCAPS9 m_PrimaryCaps = {};
    AdapterInfo m_Adapters[kMaxAdapters] = {};
    unsigned m_nAdapterCount = 0;
    MonitorEntry m_Monitors[kMaxAdapters] = {};
    unsigned m_nMonitorCount = 0;

protected:
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

private:
    BOOL OnInitDialog();
    void OnCommand(int id, int notification);
    void OnMonitorChanged();
    void OnLanguageChanged();
    void OnHScroll(HWND trackbar);
    void UpdateQualityControls();
    void OnLookAround();
    void OnMusicEnabled();
    void OnSoundsEnabled();
    void OnRunAtStartup();
    void OnWebsiteLink();
    void OnEditPlaylist();
    void OnDestroy();

    // The autostart command of the installed renderer, empty when no installation is known.
    static std::string AutostartCommand();
    // An int setting, 0 when the tree holds no int under that name.
    int GetIntSetting(const char* name);
    void SetIntSetting(const char* name, int value);
    bool IsChecked(int id) const;
    void SetChecked(int id, bool checked);
    void EnableItem(int id, bool enabled);
    void SetTrackbar(HWND trackbar, int maximum, int position);

    HWND m_hMonitorList = nullptr;
    HWND m_hLanguageList = nullptr;
    HWND m_hAntialiasing = nullptr;
    HWND m_hAntialiasingLabel = nullptr;
    HWND m_hCameraSpeed = nullptr;
    HWND m_hCameraSpeedLabel = nullptr;
    HWND m_hMusicVolume = nullptr;
    HWND m_hMusicVolumeLabel = nullptr;
    HWND m_hSoundsVolume = nullptr;
    HWND m_hSoundsVolumeLabel = nullptr;
    // The antialiasing level that comes back when high quality is switched on again.
    int m_nRememberedAntialiasing = 0;
    HICON m_hIcon = nullptr;
};
