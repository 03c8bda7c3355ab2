// The screensaver application's sounds: the device and music set-up, sound creation, the
// listener that follows the camera, the scene sounds' volume and their release.
#include "D3DApplication/MusicPlayer.h"
#include "D3DApplication/ScreensaverApp.h"
#include "D3DApplication/SoundDevice.h"
#include "Scene/Camera.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"

#include <cmath>
#include <cstring>

namespace
{
// The place names of the sound set-up's failure lines.
void LogErrorAt(unsigned line)
{
    // The number is a fixed label passed by the caller, not __LINE__, so it stays the same when
    // code here is moved.
    g_Log.Print("Error in %s, line %u\n", "ScreensaverAppInclude", line);
}

// Only the exact endings ".wav" and ".WAV" of a name longer than four characters.
int ReaderKindForName(const char* name)
{
    // "a.wav" and "a.WAV" give 0, while "a.Wav", "a.ogg" and a bare ".wav" give 1. The length test
    // also keeps the pointer below from starting before the name.
    const size_t length = strlen(name);
    if (length <= 4)
        return 1;
    const char* ending = name + length - 4;
    return strcmp(ending, ".wav") == 0 || strcmp(ending, ".WAV") == 0 ? 0 : 1;
}

// The straight-line distance between the two objects' world positions, in scene units.
float MarkerDistance(const Object& a, const Object& b)
{
    const float* p = a.GetWorldPosition();
    const float* q = b.GetWorldPosition();
    const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return sqrtf(dx * dx + dy * dy + dz * dz);
}
} // namespace

// Sets up sound and music once each: the pending flags are cleared before the attempt, so a
// failure is not retried by later calls. Both share one DirectSound device.
void CScreensaverApp::InitSounds()
{
    if (m_bSoundsPending)
    {
        m_bSoundsPending = false;
        const bool wanted = GetIntSetting("DisableSound") == 0;
        if (wanted && SUCCEEDED(InitDirectSound(GetMainWindow())))
        {
            m_bSoundsReady = true;
            ApplyDistanceFactor();
        }
        else if (wanted)
        {
            g_Log.Print("Warning: DirectSound init failed!\n");
            // Switches sound off in the settings tree for this run; nothing is written to the
            // registry, so the next start tries again.
            SetIntDefault("DisableSound", 1);
        }
    }
    if (m_bMusicPending)
    {
        m_bMusicPending = false;
        // Created even when music is disabled, so a non-null player does not mean that music can
        // play; m_bMusicReady tells that.
        m_pMusicPlayer = new CMusicPlayer;
        if (GetIntSetting("DisableMusic") != 0)
            return;
        // If sound is already running the device exists and is not opened twice. If sound is
        // disabled or failed, music makes its own attempt.
        if (!m_bSoundsReady && FAILED(InitDirectSound(GetMainWindow())))
        {
            g_Log.Print("Warning: DirectSound init failed!\n");
            SetIntDefault("DisableMusic", 1);
            return;
        }
        m_bMusicReady = true;
    }
}

// Two markers of the scene stand one metre apart: the factor is metres per scene unit.
void CScreensaverApp::ApplyDistanceFactor()
{
    if (!m_pMainScene)
        return;
    const Object* first = m_pMainScene->GetObject("Dummy_meter01", ObjectType::Object);
    const Object* second = m_pMainScene->GetObject("Dummy_meter02", ObjectType::Object);
    if (!first || !second)
        return;
    // Markers 40 units apart give 1 / 40 = 0.025 metres per unit.
    const float factor = 1.0f / MarkerDistance(*first, *second);
    // Starts as a failure so that a missing listener ends in the error line below.
    HRESULT hr = E_FAIL;
    if (g_pDSListener)
    {
        hr = g_pDSListener->SetDistanceFactor(factor, DS3D_IMMEDIATE);
        if (FAILED(hr))
            g_Log.Print("  SetDistanceFactor error: SetDistanceFactor returned %s\n",
                        DXErrorName(hr));
    }
    // Stored even when the direct call failed, because PlaceListener later sends the whole
    // structure and would otherwise overwrite the factor with an old one.
    g_DSListenerParams.flDistanceFactor = factor;
    if (SUCCEEDED(hr))
        g_Log.Print(" SetDistanceFactor: %f\n", factor);
    else
        LogErrorAt(2713);
}

// Returns an object even when sound is off or loading fails, so callers need not test for null.
// The list m_SceneSounds owns it and ReleaseSounds deletes it; callers must not.
SoundObject* CScreensaverApp::CreateSound(const char* name, bool control3D, bool controlFrequency)
{
    auto* sound = new SoundObject;
    if (m_bSoundsReady)
    {
        g_Log.Print("Loading sound %s\n", name);
        if (FAILED(sound->Create(name, ReaderKindForName(name), control3D, controlFrequency)))
            LogErrorAt(2856);
        else if (FAILED(sound->SetVolume(GetIntSetting("SoundsVolumePercentage"))))
            LogErrorAt(2850);
    }
    // Only the very first sound is warmed up, and it has to happen before the list grows.
    if (m_SceneSounds.empty())
        WarmUpSound(*sound);
    m_SceneSounds.push_back(sound);
    return sound;
}

SoundObject* CScreensaverApp::CreateSound(const std::string& name, bool control3D)
{
    return CreateSound(name.c_str(), control3D, false);
}

// The first sound plays once, silent, so that the first audible one starts without a delay.
void CScreensaverApp::WarmUpSound(SoundObject& sound)
{
    // DirectSound reports volume as attenuation in hundredths of a decibel, while SetVolume takes
    // percent, so the old value is converted before it can be put back.
    int percent = 0;
    if (sound.m_pDSBuffer)
    {
        LONG volume = 0;
        const HRESULT hr = sound.m_pDSBuffer->GetVolume(&volume);
        if (FAILED(hr))
            g_Log.Print("  SoundObject::GetVolume error: GetVolume for %s returned %s\n",
                        sound.m_strName.c_str(), DXErrorName(hr));
        else
            percent = DirectSoundToVolume(volume);
    }
    // Silence must be set before the buffer plays and lifted only after it has stopped, or the
    // warm-up would be heard.
    sound.SetVolume(0);
    sound.PlayBuffer(false);
    sound.Stop();
    sound.SetVolume(percent);
}

void CScreensaverApp::OnSoundLoadingStep()
{
    OnLoadingProgress(0, 0);
}

// Called from DrawFrame after the scene is drawn. The sounds are updated in any case; without a
// current camera the listener stays where it was.
void CScreensaverApp::UpdateSoundPositions()
{
    SoundObject::UpdateAll();
    Camera* camera = m_pMainScene ? m_pMainScene->GetCurrentCamera() : nullptr;
    if (camera)
        PlaceListener(*camera, 0);
}

// The scene is z-up, DirectSound y-up.
void CScreensaverApp::PlaceListener(Camera& camera, float forwardShift)
{
    // The view matrix is read below, so it has to be brought up to date first.
    camera.UpdateMatrices();
    const float* position = camera.GetPosition();
    const D3DXMATRIX& view = camera.view;
    const D3DXVECTOR3& up = camera.up;
    DS3DLISTENER& listener = g_DSListenerParams;
    listener.dwSize = sizeof(DS3DLISTENER);
    listener.vPosition = {position[0] + forwardShift * view._13,
                          position[2] + forwardShift * view._33,
                          position[1] + forwardShift * view._23};
    // The third column of a Direct3D view matrix is the camera's viewing direction in world space.
    listener.vOrientFront = {view._13, view._33, view._23};
    // With axisExchange set the up vector is taken as it is; otherwise its y and z are swapped
    // like the position.
    listener.vOrientTop =
        camera.axisExchange ? D3DVECTOR{up.x, up.y, up.z} : D3DVECTOR{up.x, up.z, up.y};
    // Zero velocity and a zero Doppler factor keep camera cuts and jumps from bending the pitch.
    listener.vVelocity = {0, 0, 0};
    listener.flDopplerFactor = 0;
    if (g_pDSListener)
        g_pDSListener->SetAllParameters(&listener, DS3D_IMMEDIATE);
}

// Deletes what CreateSound made. The list keeps its length and holds null pointers afterwards,
// which is why SetSoundsVolume checks each entry.
void CScreensaverApp::ReleaseSounds()
{
    for (SoundObject*& sound : m_SceneSounds)
    {
        if (sound && sound->m_pDSBuffer)
            sound->Stop();
        DeleteSoundObject(sound);
        sound = nullptr;
    }
    // Its destructor stops it, deletes the tracks and lets go of the outside library.
    delete m_pMusicPlayer;
    m_pMusicPlayer = nullptr;
}

// Scales a percentage by the user's own volume: 50 with a setting of 80 gives 40, with fractions
// cut off. With positionedOnly, sounds without a 3D buffer keep their volume.
void CScreensaverApp::SetSoundsVolume(int percent, bool positionedOnly)
{
    const float scale = static_cast<float>(GetIntSetting("SoundsVolumePercentage"));
    for (SoundObject* sound : m_SceneSounds)
    {
        if (!sound || (positionedOnly && !sound->m_pDS3DBuffer))
            continue;
        sound->SetVolume(static_cast<int>(static_cast<float>(percent) * 0.01f * scale));
    }
}

// Silences what the user has switched off for the wallpaper. These calls are toggles, so running
// this twice would bring the sound back. MuteForWallpaper handles the opposite case, settings that
// are on.
void CScreensaverApp::MuteSoundsForWallpaper()
{
    if (m_bSoundsReady && GetIntSetting("SoundsInWallpaper") <= 0)
        SoundObject::ToggleMuteAll();
    if (m_bMusicReady && m_pMusicPlayer && GetIntSetting("MusicInWallpaper") <= 0)
        m_pMusicPlayer->ToggleMute();
}
