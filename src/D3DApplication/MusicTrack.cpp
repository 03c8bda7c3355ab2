// MusicTrack: one track of the music player, played by exactly one of four engines.
#include "D3DApplication/BassLibrary.h"
#include "D3DApplication/DirectShowObject.h"
#include "D3DApplication/DirectSoundStream.h"
#include "D3DApplication/MusicPlayer.h"
#include "D3DApplication/OggStream.h"
#include "D3DApplication/SoundDevice.h"
#include "D3DApplication/SoundObject.h"

// Passes each request on to whichever engine CMusicPlayer::AddTrack has put into the track,
// testing the engines in turn and using the first one set. The track creates none itself: until
// one is there, playing and stopping do nothing and the queries return false or 0. It owns its
// engine and its library stream, but not the function table, which has to outlive it. That table
// may be null, because it is used only when there is a stream handle. Volume and muting differ by
// engine: the library's are shared by all its streams.
MusicTrack::MusicTrack(const BassLibrary* bass) : m_pBass(bass) {}

MusicTrack::~MusicTrack()
{
    // Playback ends before the engine behind it is released.
    Stop();
    if (m_pSound)
        DeleteSoundObject(m_pSound);
    m_pSound = nullptr;
    delete m_pDirectShow;
    m_pDirectShow = nullptr;
    delete m_pOggStream;
    m_pOggStream = nullptr;
    // Needs the function table still alive, which is why the player deletes its tracks first.
    if (m_hBassStream)
        m_pBass->BASS_StreamFree(m_hBassStream);
    m_hBassStream = 0;
}

void MusicTrack::Play(bool looping)
{
    if (m_pSound)
        m_pSound->PlayBuffer(looping);
    else if (m_pDirectShow)
        m_pDirectShow->Play(looping);
    else if (m_pOggStream)
        m_pOggStream->Play(looping);
    else if (m_hBassStream)
    {
        // The last argument is a mask: only the loop flag is changed, and the stream's other flags
        // stay as they are.
        m_pBass->BASS_ChannelFlags(m_hBassStream, looping ? BassLibrary::kSampleLoop : 0,
                                   BassLibrary::kSampleLoop);
        // TRUE restarts the stream from its beginning instead of resuming where it stopped.
        m_pBass->BASS_ChannelPlay(m_hBassStream, TRUE);
    }
}

void MusicTrack::Stop()
{
    if (m_pSound)
        m_pSound->Stop();
    else if (m_pDirectShow)
        m_pDirectShow->Stop();
    else if (m_pOggStream)
        m_pOggStream->Stop();
    else if (m_hBassStream)
        m_pBass->BASS_ChannelStop(m_hBassStream);
}

void MusicTrack::SetVolume(int percent)
{
    percent = MapVolumeIntoRange(percent, m_nMinVolume, m_nMaxVolume);
    // Stored even when no engine can take it, for example an OGG track that has no stream yet.
    m_nVolume = percent;
    if (m_pSound)
        m_pSound->SetVolume(percent);
    else if (m_pDirectShow)
        m_pDirectShow->SetVolume(percent);
    else if (m_pOggStream && m_pOggStream->GetStream())
        m_pOggStream->GetStream()->SetVolume(percent);
    else if (m_hBassStream)
    {
        // The library's volume is its global stream volume, linear in percent.
        if (m_bBassMuted)
            m_nBassSavedVolume = percent * 100;
        else
            m_pBass->BASS_SetConfig(BassLibrary::kConfigStreamVolume, DWORD(percent * 100));
    }
}

bool MusicTrack::IsPlaying()
{
    if (m_pSound)
        return m_pSound->IsPlaying();
    if (m_pDirectShow)
        return m_pDirectShow->IsPlaying();
    if (m_pOggStream)
        return m_pOggStream->IsPlaying();
    // Only the playing state counts; a paused or stalled stream is reported as not playing.
    if (m_hBassStream)
        return m_pBass->BASS_ChannelIsActive(m_hBassStream) == BassLibrary::kActivePlaying;
    return false;
}

void MusicTrack::ToggleMute()
{
    if (m_pSound)
        m_pSound->ToggleMute();
    else if (m_pDirectShow)
        m_pDirectShow->ToggleMute();
    else if (m_pOggStream && m_pOggStream->GetStream())
        m_pOggStream->GetStream()->ToggleMute();
    else if (m_hBassStream)
    {
        const DWORD option = BassLibrary::kConfigStreamVolume;
        // While muted, SetVolume writes to the saved value, so unmuting brings in the latest
        // volume: 80 percent set during the mute returns as 8000.
        if (m_bBassMuted)
            m_pBass->BASS_SetConfig(option, DWORD(m_nBassSavedVolume));
        else
        {
            // Read from the library and not from m_nVolume, because another track may have set the
            // shared volume since.
            m_nBassSavedVolume = static_cast<int>(m_pBass->BASS_GetConfig(option));
            m_pBass->BASS_SetConfig(option, 0);
        }
        m_bBassMuted = !m_bBassMuted;
    }
}

float MusicTrack::GetPosition()
{
    // A static sound buffer has no branch here and reports 0, though GetDuration does know its
    // length.
    if (m_pDirectShow)
        return m_pDirectShow->GetPosition();
    if (m_pOggStream)
        return m_pOggStream->GetPosition();
    // The library counts positions and lengths in bytes in mode 0; ToSeconds converts them using
    // the stream.
    if (m_hBassStream)
        return m_pBass->ToSeconds(m_hBassStream,
                                  m_pBass->BASS_ChannelGetPosition(m_hBassStream, 0));
    return 0;
}

float MusicTrack::GetDuration()
{
    if (m_pSound)
        return m_pSound->m_fDuration;
    if (m_pDirectShow)
        return m_pDirectShow->GetDuration();
    if (m_pOggStream)
        return m_pOggStream->GetDuration();
    if (m_hBassStream)
        return m_pBass->ToSeconds(m_hBassStream, m_pBass->BASS_ChannelGetLength(m_hBassStream, 0));
    return 0;
}
