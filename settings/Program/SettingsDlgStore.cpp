// The settings dialog's tree: defaults, the registry's values over them, and the save.
#include "settings/Program/SettingsDlg.h"

void CSettingsDlg::LoadSettings()
{
    // TODO(store)
}

void CSettingsDlg::SetDefaultSettings(UINT)
{
    // TODO(store)
}

bool CSettingsDlg::SaveSettings()
{
    // TODO(store)
    return true;
}
