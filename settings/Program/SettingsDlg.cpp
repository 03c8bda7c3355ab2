// The settings dialog's controls and their handlers.
#include "settings/Program/SettingsDlg.h"

#include "settings/Program/SettingsDlgIds.h"

CSettingsDlg::CSettingsDlg() = default;
CSettingsDlg::~CSettingsDlg() = default;

INT_PTR CSettingsDlg::DoModal(HWND owner)
{
    return CModalDialog::DoModal(owner, IDD_SETTINGS);
}

bool CSettingsDlg::HandleMessage(UINT, WPARAM, LPARAM, INT_PTR&)
{
    // TODO(dialog)
    return false;
}

void CSettingsDlg::FillMonitorList() {}
void CSettingsDlg::UpdateAntialiasingLabel() {}
void CSettingsDlg::UpdateCameraSpeedLabel() {}
void CSettingsDlg::UpdateVolumeLabel(HWND, int) {}
