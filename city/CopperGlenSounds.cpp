// CopperGlen: the city's music -- the built-in track or the user's playlist -- and the volumes
// of the music and the scene sounds that each frame sets.
#include "city/CopperGlen.h"

#include "D3DApplication/MusicPlayer.h"
#include "Utils/Utils.h"
#include "city/PlaylistTracks.h"

#include <cmath>
#include <cstdlib>

namespace
{
const char* const kBuiltInTrack = "Copper_Glen.ogg";
} // namespace

void CopperGlen::InitSounds()
{
    CScreensaverApp::InitSounds();
    if (m_bSoundsReady)
        InitSceneSounds();
    if (!m_bMusicReady || !m_pMusicPlayer)
        return;
    // With the playlist switched on the built-in track never plays, even when no entry is left.
    if (GetIntSetting("UsePlaylist") != 0)
    {
        AddPlaylistTracks();
        return;
    }
    m_pMusicPlayer->AddTrack(kBuiltInTrack, CMusicPlayer::kOggTrack);
    // A track that could not be opened leaves nothing to choose from; with the one track the
    // choice is that track, and the C runtime's random numbers stay for the city's other choices.
    const int count = static_cast<int>(m_pMusicPlayer->GetTrackCount());
    if (count > 1)
        m_pMusicPlayer->SetCurrentTrack(rand() % count);
    else if (count == 1)
        m_pMusicPlayer->SetCurrentTrack(0);
}

void CopperGlen::AddPlaylistTracks()
{
    // A missing value, or one of another type, leaves the text empty.
    std::string text;
    RegReadString(HKEY_LOCAL_MACHINE, GetSettingsKey().c_str(), "PlayList", text, IsWow64());
    // A track that no engine opens is logged by the player and left out.
    for (const PlaylistTrack& track : PlaylistTracks(text))
        m_pMusicPlayer->AddTrack(track.path, track.kind);
}

void CopperGlen::ApplyVolumes(double t)
{
    const float fade = m_Splash.GetLevel();
    if (t < kFadeInSeconds)
    {
        // The sounds rise linearly while the picture rises along the sine.
        if (m_bSoundsReady)
            SetSoundsVolume(static_cast<int>(std::floor(t / kFadeInSeconds * 100)), false);
        if (m_bMusicReady && m_pMusicPlayer)
            FadeInMusic(
                static_cast<int>(std::floor(GetIntSetting("MusicVolumePercentage") * fade)));
        return;
    }
    // After the fade-in the music keeps its volume; the sounds fade with the picture at the
    // selector's cuts through black, all but the rain, which is not placed in the scene.
    TuningControl& tuning = GetTuningControl();
    const bool selectorDrives = *tuning.GetValue("ControlledCamera.Enable", 0) <= 0 &&
                                *tuning.GetValue("CameraSelector.Enable", 0) > 0.5f;
    if (!selectorDrives)
    {
        SetSoundsVolume(100, false);
        return;
    }
    const int full = GetIntSetting("SoundsVolumePercentage");
    const int faded = static_cast<int>(std::floor(full * fade));
    for (SoundObject* sound : m_SceneSounds)
    {
        if (sound)
            sound->SetVolume(sound == m_pRainSound ? full : faded);
    }
}

void CopperGlen::FadeInMusic(int volume)
{
    // The first fade-in frame starts the music from silence: the built-in track loops, the
    // playlist plays its tracks one after another.
    const bool first = !m_bMusicStarted;
    if (first)
        volume = 0;
    m_pMusicPlayer->SetTargetVolume(volume);
    if (MusicTrack* track = m_pMusicPlayer->GetPlayingTrack())
        track->SetVolume(volume);
    if (!first)
        return;
    m_bMusicStarted = true;
    m_pMusicPlayer->Play(GetIntSetting("UsePlaylist") == 0, false);
}
