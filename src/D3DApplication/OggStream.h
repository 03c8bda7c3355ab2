// COggStream: an OGG music track decoded on its feeder thread, 40960 bytes at a time, into a
// DirectSoundStream kept more than 81920 bytes full; a track played once ends in silence.
#pragma once

#include "D3DApplication/SoundThread.h"

#include <windows.h>

#include <atomic>
#include <string>

class COggSoundRead;
class DirectSoundStream;

class COggStream : public CThreadImpl<COggStream>
{
public:
    static const DWORD kChunkBytes = 40960;
    // The feeder tops the buffer up while more than this is free.
    static const DWORD kRefillBytes = 81920;
    static const int kMaxFailures = 10;

    COggStream();
    // Ends the feeder, then the monitor, before the reader, the buffer and the lock go.
    ~COggStream() override;

    bool Init();
    bool Open(const std::string& name);
    void Play(bool looping);
    void Stop();
    bool IsPlaying() const { return m_nState >= 2 && m_nState <= 4; }
    // The decoder's position and the track's length, in seconds; read without waiting on the
    // feeder.
    float GetPosition() const { return m_fPosition; }
    float GetDuration() const { return m_fDuration; }
    DirectSoundStream* GetStream() { return m_pStream; }
    int GetState() const { return m_nState; }

    // The feeder thread.
    DWORD Run();

    COggSoundRead* m_pReader = nullptr;
    DirectSoundStream* m_pStream = nullptr;
    HLOCAL m_hChunk = nullptr;
    BYTE* m_pChunk = nullptr;
    CRITICAL_SECTION m_Lock;
    // 0 = not set up, 1 = stopped, 2 = playing once, 3 = end of data reached and silence
    // queued, 4 = playing looped.
    volatile LONG m_nState = 0;

private:
    bool FeedData();
    bool AddSilence();
    void ResetReader();
    // Stopped with the feeder's lock held: the buffer and the reader back at the start.
    void StopLocked();
    // One pass of the feeder loop; false when the thread is to quit.
    bool FeedPass(int& failures);
    // A stream that ran dry is started again once the feeder has filled it as far as it fills
    // (more than 81920 bytes queued, or at most that much free in a smaller buffer).
    void RestartFilledStream();
    // A stream that stopped: ends the track unless it ran dry with samples left.
    void CheckStopped();
    void UpdatePosition();

    std::atomic<float> m_fPosition{0};
    float m_fDuration = 0;
};
