// CopperGlen: the look-around control's set-up and the fog that follows the view.
#include "city/CopperGlen.h"

#include "Graphics/DeviceStateCache.h"
#include "Scene/Scene.h"
#include "city/FogSettings.h"

void CopperGlen::InitInteractiveCamera()
{
    // A setting that is missing or is not an integer counts as off; the existence test comes
    // first, so GetIntSetting is asked only for names that are there.
    const auto isOn = [this](const char* name)
    { return m_Settings.Exists(name, Node::Int) && GetIntSetting(name) != 0; };
    const bool lookAround = isOn("LookAround");
    const bool followCursor = isOn("FollowCursor");
    InteractiveCameraControl& control = m_InteractiveCamera;
    control.window = GetMainWindow();
    control.wallpaperMode = IsWallpaperMode();
    control.ApplyAxisParameters();
    control.RegisterTuning(GetTuningControl(), "InteractiveMode");
    // Only one setting counts in each mode: as a wallpaper with LookAround 1 and FollowCursor 0
    // the control stays off.
    control.enabled = control.wallpaperMode ? followCursor : lookAround;
    if (control.enabled)
        control.StorePosition();
    else
        control.Reset();
}

void CopperGlen::InitFogController()
{
    m_FogController.RegisterTuning(GetTuningControl(), "Fog.Controller");
}

void CopperGlen::ApplyFog()
{
    // Read at the first frame and kept: later edits wait for the next start.
    static const FogSettings s_Settings = ReadFogSettings(GetTuningControl());
    if (m_pMainScene && m_pMainScene->GetCurrentCamera())
    {
        // Handed over anew each frame, before the angles are read, so a change of current camera
        // is followed.
        m_FogController.camera = m_pMainScene->GetCurrentCamera();
        float yaw = 0, pitch = 0;
        m_FogController.GetViewAngles(&yaw, &pitch);
        m_FogController.Update(yaw, pitch);
    }
    // Without a scene or a current camera the update above is skipped, and the colour is whatever
    // the controller last held.
    ApplyFogStates(*DeviceStateCache::Instance(), s_Settings, m_FogController.resultColor);
    const float* colour = m_FogController.resultColor;
    m_Water.SetFogOverride(colour[0], colour[1], colour[2], s_Settings.densityReflection);
}
