// CMusicPlayer: the command queue, the BASS binding and the tracks' order.
#include "D3DApplication/MusicPlayer.h"

CMusicPlayer::CMusicPlayer() = default;
CMusicPlayer::~CMusicPlayer()
{
    for (MusicTrack* track : m_Tracks)
        delete track;
}
bool CMusicPlayer::AddTrack(const std::string&, int)
{
    return false;
}
void CMusicPlayer::Play(bool, bool) {}
void CMusicPlayer::Update() {}
void CMusicPlayer::Stop() {}
void CMusicPlayer::ToggleMute() {}
void CMusicPlayer::PushCommand(int, bool) {}
MusicTrack* CMusicPlayer::GetTrack(int index)
{
    return index >= 0 && index < static_cast<int>(m_Tracks.size()) ? m_Tracks[index] : nullptr;
}
MusicTrack* CMusicPlayer::GetPlayingTrack()
{
    return GetTrack(m_nPlayingTrack);
}
void CMusicPlayer::RunCommand(int) {}
bool CMusicPlayer::IsWaiting()
{
    return false;
}
