// MusicTrack: one track of the music player, played by one of four engines.
#include "D3DApplication/MusicPlayer.h"

MusicTrack::MusicTrack(const BassLibrary* bass) : m_pBass(bass) {}
MusicTrack::~MusicTrack() = default;
void MusicTrack::Play(bool) {}
void MusicTrack::Stop() {}
void MusicTrack::SetVolume(int percent)
{
    m_nVolume = percent;
}
bool MusicTrack::IsPlaying()
{
    return false;
}
void MusicTrack::ToggleMute() {}
float MusicTrack::GetPosition()
{
    return 0;
}
float MusicTrack::GetDuration()
{
    return 0;
}
