// The screensaver application's sounds: the device and music set-up, sound creation, the
// listener that follows the camera, the scene sounds' volume and their release.
#include "D3DApplication/MusicPlayer.h"
#include "D3DApplication/ScreensaverApp.h"
#include "D3DApplication/SoundDevice.h"

void CScreensaverApp::InitSounds()
{
    m_bSoundsPending = false;
    m_bMusicPending = false;
}

SoundObject* CScreensaverApp::CreateSound(const char* name, bool, bool)
{
    auto* sound = new SoundObject;
    sound->m_strName = name;
    m_SceneSounds.push_back(sound);
    return sound;
}

SoundObject* CScreensaverApp::CreateSound(const std::string& name, bool control3D)
{
    return CreateSound(name.c_str(), control3D, false);
}

void CScreensaverApp::OnSoundLoadingStep() {}

void CScreensaverApp::UpdateSoundPositions() {}

void CScreensaverApp::ReleaseSounds()
{
    for (SoundObject*& sound : m_SceneSounds)
    {
        DeleteSoundObject(sound);
        sound = nullptr;
    }
    delete m_pMusicPlayer;
    m_pMusicPlayer = nullptr;
}

void CScreensaverApp::SetSoundsVolume(int, bool) {}
