// CopperGlen: the city's own settings defaults and the values it derives from them after every
// settings read, and what a change of the tuning re-runs.
#include "city/CopperGlen.h"

#include "Scene/Scene.h"
#include "Utils/Log.h"
#include "city/CitySetup.h"

void CopperGlen::SetDefaultSettings()
{
    CScreensaverApp::SetDefaultSettings();
    // The first read comes before the capabilities are known: these take effect from the read
    // made when the device is prepared. Their device type tells that they are there; the Caps
    // field itself may be 0 on a real device.
    if (GetDeviceCaps().DeviceType == 0)
        return;
    SetIntDefault("GraphicsQuality", 4);
    SetIntDefault("UseDesktopRes", 1);
    SetIntDefault("ModeFormat", D3DFMT_X8R8G8B8);
    SetIntDefault("MusicVolumePercentage", 50);
    SetIntDefault("SoundsVolumePercentage", 50);
    SetIntDefault("ShowPeople", 1);
    const int psVersion = D3DSHADER_VERSION_MAJOR(GetDeviceCaps().PixelShaderVersion) * 10 +
                          D3DSHADER_VERSION_MINOR(GetDeviceCaps().PixelShaderVersion);
    const UINT memoryMiB = GetFreeVideoMemory() >> 20;
    if (psVersion < 30 || memoryMiB <= 256)
        SetIntDefault("GraphicsQuality", 0);
}

int CopperGlen::ReadSettings()
{
    CScreensaverApp::ReadSettings();
    if (m_Settings.Exists("GraphicsQuality", Node::Int))
    {
        if (!m_Settings.Exists("AntialisingLevel", Node::Int))
        {
            const int level = GetIntSetting("GraphicsQuality") == 4 ? 2 : 0;
            SetIntDefault("AntialisingLevel", level);
            g_Log.Print("Setting antialiasing level :%i\n", level);
        }
        else
        {
            g_Log.Print("Antialiasing level :%i\n", GetIntSetting("AntialisingLevel"));
        }
        m_nAntialiasingMode = 2;
        m_nAntialiasingQuality = GetIntSetting("AntialisingLevel");
    }
    const struct
    {
        const char* name;
        int value;
    } cameraDefaults[] = {{"CameraSpeed", 2}, {"LookAround", 1}, {"FollowCursor", 1}};
    for (const auto& d : cameraDefaults)
    {
        if (!m_Settings.Exists(d.name, Node::Int))
            SetIntDefault(d.name, d.value);
    }
    return 0;
}

void CopperGlen::OnTuningChanged(const std::string& path, float&)
{
    switch (ClassifyTuningChange(path))
    {
    case TuningChange::DebugDrawing:
        if (m_pMainScene)
            SetDebugLabels(*m_pMainScene, *GetTuningControl().GetValue("Debug.DrawLabels", 0) > 0);
        break;
    case TuningChange::CameraTuning:
        InitCameraTuning();
        break;
    case TuningChange::SoundTuning:
        ApplySoundTuning();
        break;
    case TuningChange::MaterialGroups:
        BindMaterialGroupsTuning();
        break;
    case TuningChange::HeightFog:
        ApplyExpHeightFog();
        break;
    case TuningChange::None:
        break;
    }
}
