// CMusicPlayer and MusicTrack: the renderer's music -- the built-in track looped or the user's
// tracks one after another -- driven from the main thread by a queue of small numbered commands
// that Update works through once a frame, so starting, fading and waiting never block a frame.
// A track plays through the outside BASS library when it is present and opens the file, else by
// its kind: a static DirectSound buffer, an OGG stream fed on its own thread, or DirectShow.
#pragma once

#include "Utils/Timer.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

class SoundObject;
class DirectShowObject;
class COggStream;
struct BassLibrary;

class MusicTrack
{
public:
    // The BASS functions, when the player uses BASS; null otherwise.
    explicit MusicTrack(const BassLibrary* bass);
    ~MusicTrack();
    MusicTrack(const MusicTrack&) = delete;
    MusicTrack& operator=(const MusicTrack&) = delete;

    void Play(bool looping);
    void Stop();
    // Mapped into the volume range and stored as current.
    void SetVolume(int percent);
    bool IsPlaying();
    void ToggleMute();
    // In seconds; 0 when not available.
    float GetPosition();
    float GetDuration();

    // Exactly one engine is set.
    SoundObject* m_pSound = nullptr;
    DirectShowObject* m_pDirectShow = nullptr;
    COggStream* m_pOggStream = nullptr;
    DWORD m_hBassStream = 0;
    int m_nBassSavedVolume = 0;
    int m_bBassMuted = 0;
    int m_nMinVolume = 0;
    int m_nMaxVolume = 100;
    int m_nVolume = 100;

private:
    const BassLibrary* m_pBass;
};

class CMusicPlayer
{
public:
    enum TrackKind
    {
        kWaveTrack = 0,
        kOggTrack = 1,
        kOtherTrack = 2
    };
    enum State
    {
        kFadeIn = 7,
        kIdle = 11
    };

    // Binds BASS when "bass.dll" loads and has what the player needs.
    CMusicPlayer();
    // Stops, deletes the tracks and, with BASS, frees and unloads it.
    ~CMusicPlayer();
    CMusicPlayer(const CMusicPlayer&) = delete;
    CMusicPlayer& operator=(const CMusicPlayer&) = delete;

    // The name is a resource name or a file path; false when no engine opens it.
    bool AddTrack(const std::string& name, int kind);
    void Play(bool looping, bool fading);
    void Update();
    // Only while a track plays or its end is awaited (states 9 and 10): stops it at once.
    void Stop();
    void ToggleMute();
    void PushCommand(int command, bool interrupt);

    int GetState() const { return m_nState; }
    // The queued (command, interrupt) pairs, oldest first.
    const std::vector<std::pair<int, int>>& GetCommands() const { return m_Commands; }
    bool UsesBass() const { return m_bUseBass != 0; }
    size_t GetTrackCount() const { return m_Tracks.size(); }
    MusicTrack* GetTrack(int index);
    // The track last started, or null.
    MusicTrack* GetPlayingTrack();
    int GetPlayingIndex() const { return m_nPlayingTrack; }
    int GetCurrentIndex() const { return m_nCurrentTrack; }
    void SetCurrentTrack(int index) { m_nCurrentTrack = index; }
    // The city sets it directly each frame.
    void SetTargetVolume(int percent) { m_nTargetVolume = percent; }
    int GetTargetVolume() const { return m_nTargetVolume; }

private:
    void BindBass();
    void LoadBassPlugins();
    // False only when a resource of that name cannot be locked; a stream the library cannot
    // open leaves the track without a handle.
    bool OpenWithBass(MusicTrack* track, const std::string& name);
    bool OpenByKind(MusicTrack* track, const std::string& name, int kind);
    void RunCommand(int command);
    // The state-9 wait ends when no track is playing any more.
    void EndFinishedWait();
    void UpdateFades();
    void SetPlayingVolume(int percent);

    HMODULE m_hBass = nullptr;
    int m_bUseBass = 0;
    BassLibrary* m_pBass = nullptr;
    std::vector<std::pair<int, int>> m_Commands;
    bool m_bInterruptPending = false;
    int m_nState = 0;
    std::vector<MusicTrack*> m_Tracks;
    int m_nCurrentTrack = -1;
    int m_nPlayingTrack = -1;
    bool m_bLooping = false;
    bool m_bFading = false;
    CAdjustableLocalTimer m_FadeInTimer;
    CAdjustableLocalTimer m_FadeOutTimer;
    float m_fFadeInLength = 1.0f;
    float m_fFadeOutLength = 2.0f;
    int m_nTargetVolume = 100;
    int m_nStartVolume = 0;
};
