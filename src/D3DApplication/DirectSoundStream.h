// DirectSoundStream: a three-second circular DirectSound buffer that the OGG stream writes ahead
// of the play cursor, and the monitor thread that stops it when the data written has played.
#pragma once

#include "D3DApplication/SoundThread.h"

#include <windows.h>

#include <mmsystem.h>

#include <dsound.h>

class DirectSoundStream : public CThreadImpl<DirectSoundStream>
{
public:
    // The lock is the owning stream's: the monitor's stop of a stream that ran out takes it, as
    // do the owner's feeds, starts and stops.
    explicit DirectSoundStream(CRITICAL_SECTION* ownerLock);
    // Ends the monitor thread before the buffer goes.
    ~DirectSoundStream() override;

    // Makes the buffer on the device for PCM of this format; state 1.
    HRESULT Create(IDirectSound8* device, const WAVEFORMATEX& format);
    // Free bytes ahead of the write offset; the whole buffer when nothing is queued.
    DWORD GetAvailableSize();
    bool AddSoundData(const BYTE* data, DWORD size);
    void Play();
    void Stop();
    int GetVolume();
    // Percent; while muted only stored.
    void SetVolume(int percent);
    void ToggleMute();
    bool IsPlaying() const { return m_nState == 2; }
    bool HasRunOut() const { return m_bRanOut != 0; }
    DWORD GetBufferBytes() const { return m_BufferDesc.dwBufferBytes; }

    // The monitor thread.
    DWORD Run();

    IDirectSoundBuffer* m_pSoundBuffer = nullptr;
    DSBCAPS m_Caps = {};
    DSBUFFERDESC m_BufferDesc = {};
    WAVEFORMATEX m_Format = {};
    DWORD m_dwWriteOffset = 0;
    int m_nSavedVolume = 0;
    BYTE m_bMuted = 0;
    volatile BYTE m_bRanOut = 0;
    DWORD m_dwBytesWritten = 0;
    DWORD m_dwStartTime = 0;
    // 0 = no buffer, 1 = ready, 2 = playing.
    volatile LONG m_nState = 0;

private:
    // Has every byte written since the start played? Stops the buffer then.
    void CheckRunOut();
    CRITICAL_SECTION* m_pLock;
};
