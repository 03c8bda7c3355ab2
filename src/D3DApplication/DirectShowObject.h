// DirectShowObject: one music file played by a DirectShow filter graph, with the playback thread
// that rewinds it at its end and stops it unless it loops.
#pragma once

#include "D3DApplication/SoundThread.h"

#include <windows.h>

#include <dshow.h>
#include <string>

class DirectShowObject : public CThreadImpl<DirectShowObject>
{
public:
    DirectShowObject();
    // Ends the playback thread before the graph's interfaces go.
    ~DirectShowObject() override;

    // Makes the graph and asks for its interfaces; state 1. False when there is no graph.
    bool Init();
    // Builds the graph for the file; false when it cannot be rendered.
    bool Open(const std::string& name);
    void Play(bool looping);
    bool Stop();
    bool SetVolume(int percent);
    void ToggleMute();
    bool IsPlaying() const { return m_nState == 2; }
    float GetPosition();
    float GetDuration();

    // The playback thread: waits for the graph's events or the quit event.
    DWORD Run();

    IGraphBuilder* m_pGraphBuilder = nullptr;
    IMediaControl* m_pMediaControl = nullptr;
    IMediaPosition* m_pMediaPosition = nullptr;
    IMediaEvent* m_pMediaEvent = nullptr;
    IBasicAudio* m_pBasicAudio = nullptr;
    int m_nSavedVolume = 0;
    BYTE m_bMuted = 0;
    BYTE m_bLooping = 0;
    // 0 = not set up, 1 = set up and stopped, 2 = playing.
    volatile LONG m_nState = 0;

private:
    // The end of the file: rewound; stopped unless looping.
    void OnComplete();
    void Rewind();
    // An end seen by no one before a stop must not end the next start.
    void DropPendingEvents();
    // Serialises the main thread's play and stop with the playback thread's stop at the end.
    CRITICAL_SECTION m_Lock;
};
