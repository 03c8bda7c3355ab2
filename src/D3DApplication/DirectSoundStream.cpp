// DirectSoundStream: the circular stream buffer of an OGG track and its monitor thread.
#include "D3DApplication/DirectSoundStream.h"

#include "D3DApplication/SoundDevice.h"
#include "Utils/Log.h"
#include "Utils/Utils.h"

#include <cstring>

namespace
{
// Feeds a looping sound buffer and stops it once the data in it has played. Create makes the
// buffer, AddSoundData copies bytes in at the write offset, Play starts the loop and notes the
// time, and Run polls CheckRunOut at this period while the state is 2. A looping buffer does not
// end by itself, so the end is worked out from the elapsed time and the bytes written. Only
// CheckRunOut takes the owner's lock here; the other methods leave locking to their callers.
const DWORD kMonitorPeriodMs = 50;
} // namespace

DirectSoundStream::DirectSoundStream(CRITICAL_SECTION* ownerLock) : m_pLock(ownerLock)
{
    m_Caps.dwSize = sizeof(DSBCAPS);
    m_BufferDesc.dwSize = sizeof(DSBUFFERDESC);
}

DirectSoundStream::~DirectSoundStream()
{
    // This cannot be left to the base class: Run uses members of this class, which are gone by the
    // time a base destructor runs.
    EndThread();
    if (m_pSoundBuffer)
    {
        m_pSoundBuffer->Stop();
        ReleaseComPtr(m_pSoundBuffer);
    }
    m_nState = 0;
}

HRESULT DirectSoundStream::Create(IDirectSound8* device, const WAVEFORMATEX& format)
{
    m_Format = format;
    // Only the plain structure is copied, so no extra format bytes may be announced behind it.
    m_Format.cbSize = 0;
    m_BufferDesc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY |
                           DSBCAPS_CTRLVOLUME | DSBCAPS_STATIC;
    // Three seconds of sound: 44100 Hz 16-bit stereo has 176400 bytes a second and gets 529200
    // bytes.
    m_BufferDesc.dwBufferBytes = 3 * m_Format.nAvgBytesPerSec;
    m_BufferDesc.lpwfxFormat = &m_Format;
    HRESULT hr = device->CreateSoundBuffer(&m_BufferDesc, &m_pSoundBuffer, nullptr);
    if (FAILED(hr))
    {
        g_Log.Print("pDirectSound->CreateSoundBuffer FAILED: %x\n", unsigned(hr));
        m_pSoundBuffer = nullptr;
        return hr;
    }
    hr = m_pSoundBuffer->GetCaps(&m_Caps);
    if (FAILED(hr))
    {
        g_Log.Print("m_pSoundBuffer->GetCaps FAILED: %x\n", unsigned(hr));
        return hr;
    }
    m_nState = 1;
    return S_OK;
}

DWORD DirectSoundStream::GetAvailableSize()
{
    if (!m_pSoundBuffer)
        return 0;
    DWORD play = 0, write = 0;
    HRESULT hr = m_pSoundBuffer->GetCurrentPosition(&play, &write);
    if (FAILED(hr))
    {
        g_Log.Print("m_pSoundBuffer->GetCurrentPosition FAILED: %x\n", unsigned(hr));
        return 0;
    }
    const DWORD size = m_BufferDesc.dwBufferBytes;
    // The free space wraps past the end: with size 529200, write offset 400000 and play 100000,
    // 229200 bytes are free.
    if (play < m_dwWriteOffset)
        return size + play - m_dwWriteOffset;
    if (m_dwWriteOffset < play)
        return play - m_dwWriteOffset;
    // Equal offsets count as an empty buffer.
    return size;
}

bool DirectSoundStream::AddSoundData(const BYTE* data, DWORD size)
{
    if (!m_pSoundBuffer || !data || !size)
        return false;
    if (GetAvailableSize() < size)
    {
        g_Log.Print("DirectSoundStream::AddSoundData: GetAvailableSize() < dwSize\n");
        return false;
    }
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    HRESULT hr =
        m_pSoundBuffer->Lock(m_dwWriteOffset, size, &first, &firstBytes, &second, &secondBytes, 0);
    if (hr == DSERR_BUFFERLOST)
    {
        m_pSoundBuffer->Restore();
        hr = m_pSoundBuffer->Lock(m_dwWriteOffset, size, &first, &firstBytes, &second, &secondBytes,
                                  DSBLOCK_FROMWRITECURSOR);
    }
    if (FAILED(hr))
    {
        g_Log.Print("m_pSoundBuffer->Lock FAILED: %x\n", unsigned(hr));
        return false;
    }
    memcpy(first, data, firstBytes);
    // The second part is null unless the range wraps: 50000 bytes at offset 500000 of 529200 split
    // into 29200 and 20800, and the offset then becomes 20800.
    if (second)
        memcpy(second, data + firstBytes, secondBytes);
    hr = m_pSoundBuffer->Unlock(first, firstBytes, second, secondBytes);
    if (FAILED(hr))
    {
        g_Log.Print("m_pSoundBuffer->Unlock FAILED: %x\n", unsigned(hr));
        return false;
    }
    m_dwBytesWritten += size;
    m_dwWriteOffset = (m_dwWriteOffset + size) % m_BufferDesc.dwBufferBytes;
    return true;
}

void DirectSoundStream::Play()
{
    if (!m_pSoundBuffer)
    {
        g_Log.Print("DirectSoundStream == Can't play!\n");
        return;
    }
    HRESULT hr = m_pSoundBuffer->Play(0, 0, DSBPLAY_LOOPING);
    if (FAILED(hr))
    {
        g_Log.Print("m_pSoundBuffer->Play FAILED: %x\n", unsigned(hr));
        return;
    }
    // The flag and start time are set before the state becomes 2, because CheckRunOut uses them as
    // soon as it sees that state. The thread is resumed last, so that Run finds the stream
    // playing.
    m_bRanOut = 0;
    m_dwStartTime = timeGetTime();
    m_nState = 2;
    ResumeThread();
}

void DirectSoundStream::Stop()
{
    // In state 1 nothing is reset, so data queued before Play survives a call to Stop.
    if (!m_pSoundBuffer || m_nState != 2)
        return;
    HRESULT hr = m_pSoundBuffer->Stop();
    if (FAILED(hr))
    {
        g_Log.Print("m_pSoundBuffer->Stop FAILED: %x\n", unsigned(hr));
        return;
    }
    hr = m_pSoundBuffer->SetCurrentPosition(0);
    if (FAILED(hr))
    {
        g_Log.Print("m_pSoundBuffer->SetCurrentPosition FAILED: %x\n", unsigned(hr));
        return;
    }
    m_nState = 1;
    // The play cursor is back at 0 too, so the whole buffer counts as free, and the byte count
    // starts afresh along with the next Play's clock.
    m_dwWriteOffset = 0;
    m_dwBytesWritten = 0;
}

int DirectSoundStream::GetVolume()
{
    if (!m_pSoundBuffer)
        return 0;
    LONG volume = 0;
    HRESULT hr = m_pSoundBuffer->GetVolume(&volume);
    if (FAILED(hr))
    {
        g_Log.Print("m_pSoundBuffer->GetVolume FAILED: %x\n", unsigned(hr));
        return 0;
    }
    return DirectSoundToVolume(volume);
}

void DirectSoundStream::SetVolume(int percent)
{
    if (m_bMuted)
    {
        m_nSavedVolume = percent;
        return;
    }
    if (!m_pSoundBuffer)
        return;
    HRESULT hr = m_pSoundBuffer->SetVolume(VolumeToDirectSound(percent));
    if (FAILED(hr))
        g_Log.Print("m_pSoundBuffer->SetVolume FAILED: %x\n", unsigned(hr));
}

void DirectSoundStream::ToggleMute()
{
    if (!m_pSoundBuffer)
        return;
    // Full silence in DirectSound's hundredths of a decibel.
    LONG volume = -10000;
    if (m_bMuted)
        volume = VolumeToDirectSound(m_nSavedVolume);
    else
        m_nSavedVolume = GetVolume();
    m_bMuted = !m_bMuted;
    // Sets the buffer directly, since SetVolume would only store the value once the mute flag is
    // on.
    HRESULT hr = m_pSoundBuffer->SetVolume(volume);
    if (FAILED(hr))
        g_Log.Print("m_pSoundBuffer->SetVolume FAILED: %x\n", unsigned(hr));
}

void DirectSoundStream::CheckRunOut()
{
    ScopedLock lock(m_pLock);
    // The state is checked again under the lock, as the owner may have stopped the stream since
    // Run looked.
    if (m_nState != 2 || m_bRanOut)
        return;
    // The unsigned difference stays right when the millisecond clock wraps. At 176400 bytes a
    // second, 1.5 seconds make 264600 bytes played.
    const double seconds = (timeGetTime() - m_dwStartTime) * 0.001;
    const DWORD played = static_cast<DWORD>(m_Format.nAvgBytesPerSec * seconds);
    if (played < m_dwBytesWritten)
        return;
    // Set before Stop changes the state, so whoever sees the stream stopped by this check can also
    // see why.
    m_bRanOut = 1;
    Stop();
}

DWORD DirectSoundStream::Run()
{
    if (!m_pSoundBuffer)
        return 0;
    for (;;)
    {
        if (m_nState == 2)
        {
            CheckRunOut();
            if (!SleepUnlessQuit(kMonitorPeriodMs))
                return 0;
        }
        else if (!WaitForWake())
            return 0;
    }
}
