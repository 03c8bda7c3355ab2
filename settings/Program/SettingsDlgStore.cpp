// The settings dialog's tree: defaults, the registry's values over them, and the save.
#include "settings/Program/SettingsDlg.h"

#include "Utils/UIPrompt.h"
#include "settings/Program/SettingsRegistry.h"
#include "settings/Shared/LanguageManager.h"

namespace
{
// 257 MB: cards with 256 MB or less count as weak.
const UINT kHighQualityVideoMemory = 0x10100000;
// Pixel shaders 3.0, as major x 10 + minor.
const unsigned kHighQualityPixelShader = 30;

bool IsWeakHardware(const D3DCAPS9& caps, UINT videoMemoryBytes)
{
    const unsigned major = (caps.PixelShaderVersion >> 8) & 0xFF;
    const unsigned minor = caps.PixelShaderVersion & 0xFF;
    return major * 10 + minor < kHighQualityPixelShader ||
           videoMemoryBytes < kHighQualityVideoMemory;
}
} // namespace

void CSettingsDlg::LoadSettings()
{
    // Without a Direct3D object the capabilities stay zero: pixel shaders 0.0, weak defaults.
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (d3d)
    {
        // A failed query leaves no half-filled record behind.
        if (FAILED(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &m_PrimaryCaps)))
            m_PrimaryCaps = D3DCAPS9();
        if (FAILED(d3d->GetAdapterIdentifier(0, 0, &m_Adapters[0].identifier)))
            m_Adapters[0].identifier = D3DADAPTER_IDENTIFIER9();
        d3d->Release();
    }
    SetDefaultSettings(GetVideoMemory());
    // A missing or unreadable key leaves the defaults; nothing is reported.
    m_Settings.LoadFromRegistry(HKEY_LOCAL_MACHINE, kSettingsKey);
}

void CSettingsDlg::SetDefaultSettings(UINT videoMemoryBytes)
{
    m_Settings.Get("EnableMultiMonitorMode") = 1;
    m_Settings.Get("ShowBlackScreens") = 1;
    m_Settings.Get("ShowFPS") = 0;
    m_Settings.Get("GammaControl") = 50;
    m_Settings.Get("DisableOnMouseActivate") = 1;
    m_Settings.Get("SoundsVolumePercentage") = 50;
    m_Settings.Get("MusicVolumePercentage") = 50;
    m_Settings.Get("DisableSound") = 0;
    m_Settings.Get("DisableMusic") = 0;
    m_Settings.Get("MonitorAspectRatio") = 4;
    m_Settings.Get("WidescreenMode") = 0;
    m_Settings.Get("GraphicsQuality") = 4;
    m_Settings.Get("UseDesktopRes") = 1;
    m_Settings.Get("ModeFormat") = static_cast<int>(D3DFMT_X8R8G8B8);
    m_Settings.Get("CameraSpeed") = 2;
    if (IsWeakHardware(m_PrimaryCaps, videoMemoryBytes))
        m_Settings.Get("GraphicsQuality") = 0;
    // Follows the default quality: a stored quality loaded later does not change it.
    m_Settings.Get("AntialisingLevel") = m_Settings.Get("GraphicsQuality").GetInt() == 4 ? 2 : 0;
    m_Settings.Get("LookAround") = 1;
    m_Settings.Get("FollowCursor") = 1;
}

bool CSettingsDlg::SaveSettings()
{
    if (m_Settings.SaveToRegistry(HKEY_LOCAL_MACHINE, kSettingsKey))
        return true;
    ShowRegistryWriteError();
    return false;
}

void CSettingsDlg::ShowRegistryWriteError()
{
    LanguageManager& language = LanguageManager::Instance();
    ShowPrompt(m_hWnd,
               language.TranslateWide("Error writing to the system registry. Please NOTE: You "
                                      "need to have sufficient administrative rights to run "
                                      "this program successfully."),
               language.TranslateWide("Error!"), MB_ICONERROR);
}
