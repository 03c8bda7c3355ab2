// The settings dialog's adapter and monitor tables.
#include "settings/Program/SettingsDlg.h"

HRESULT CSettingsDlg::EnumerateDisplayModes(IDirect3D9*)
{
    // TODO(sysinfo)
    return E_FAIL;
}

UINT CSettingsDlg::FindModeIndex(UINT, UINT, UINT, D3DFORMAT) const
{
    // TODO(sysinfo)
    return 0;
}
