// COggStream: the OGG music track's decoder, its feeder thread and its start and stop.
#include "D3DApplication/OggStream.h"

#include "D3DApplication/DirectSoundStream.h"
#include "D3DApplication/SoundDevice.h"
#include "D3DApplication/SoundRead.h"
#include "Utils/Log.h"

#include <cstdlib>

namespace
{
const DWORD kIdleSleepMs = 10;

// A critical section may be entered again by the thread that holds it, so Play and FeedPass can
// call FeedData, which takes the same lock, without deadlock.
class ScopedLock
{
public:
    explicit ScopedLock(CRITICAL_SECTION* lock) : m_pLock(lock) { EnterCriticalSection(m_pLock); }
    ~ScopedLock() { LeaveCriticalSection(m_pLock); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CRITICAL_SECTION* m_pLock;
};
} // namespace

COggStream::COggStream()
{
    // Has to precede Open, which hands the lock's address to the stream.
    InitializeCriticalSection(&m_Lock);
}

COggStream::~COggStream()
{
    // The feeder is ended before anything it uses is torn down. The lock goes last, since the
    // stream was given its address.
    m_nState = 0;
    EndThread();
    if (m_pStream)
    {
        ScopedLock lock(&m_Lock);
        m_pStream->Stop();
    }
    if (m_pReader)
    {
        // A reader that never opened has nothing to rewind.
        if (m_pStream)
            ResetReader();
        m_pReader->Close();
        delete m_pReader;
        m_pReader = nullptr;
    }
    m_nState = 1;
    delete m_pStream;
    m_pStream = nullptr;
    if (m_hChunk)
    {
        LocalUnlock(m_hChunk);
        LocalFree(m_hChunk);
    }
    m_pChunk = nullptr;
    m_hChunk = nullptr;
    DeleteCriticalSection(&m_Lock);
}

bool COggStream::Init()
{
    // Movable memory yields a handle rather than a pointer, so both the handle and the locked
    // pointer are kept for the destructor.
    m_hChunk = LocalAlloc(LMEM_MOVEABLE, kChunkBytes);
    if (!m_hChunk)
    {
        g_Log.Print("m_pOggStream->Init FAILED, LocalAlloc returned NULL\n");
        return false;
    }
    m_pChunk = static_cast<BYTE*>(LocalLock(m_hChunk));
    if (!m_pChunk)
    {
        g_Log.Print("m_pOggStream->Init FAILED, LocalLock returned NULL\n");
        return false;
    }
    m_nState = 1;
    return true;
}

bool COggStream::Open(const std::string& name)
{
    // The reader stays in the member even when opening fails; the destructor deletes it.
    m_pReader = new COggSoundRead;
    HRESULT hr = m_pReader->Open(0, name);
    if (FAILED(hr))
    {
        g_Log.Print("m_pOggStream->Open %u %s FAILED: %x\n", 0u, name.c_str(), unsigned(hr));
        return false;
    }
    m_fDuration = static_cast<float>(m_pReader->GetTimeTotal());
    m_pStream = new DirectSoundStream(&m_Lock);
    if (!g_pDS)
        return false;
    if (FAILED(m_pStream->Create(g_pDS, *m_pReader->GetFormat())))
        return false;
    m_nState = 1;
    return true;
}

void COggStream::ResetReader()
{
    // A failed rewind is only logged; the position published next is then wherever the decoder
    // really stands.
    HRESULT hr = m_pReader->Reset();
    if (FAILED(hr))
        g_Log.Print("m_pOggStream->Reset FAILED: %x\n", unsigned(hr));
    UpdatePosition();
}

void COggStream::UpdatePosition()
{
    m_fPosition = static_cast<float>(m_pReader->GetTimeTell());
}

// The lock is held throughout, so the feeder cannot add data between the rewind, the first two
// chunks and the start.
void COggStream::Play(bool looping)
{
    ScopedLock lock(&m_Lock);
    if (!m_pReader || !m_pStream)
        return;
    if (IsPlaying())
        StopLocked();
    ResetReader();
    FeedData();
    FeedData();
    // Set after the first chunks: with a very short track the second FeedData may already have
    // queued silence and set 3. Overwriting that lets the feeder meet the end again, and loop if
    // asked to.
    m_nState = looping ? 4 : 2;
    m_pStream->Play();
    // Comes after the state change, because a feeder that still saw state 1 would go back to
    // waiting.
    ResumeThread();
}

void COggStream::Stop()
{
    ScopedLock lock(&m_Lock);
    if (m_pReader && m_pStream)
        StopLocked();
}

// The caller must hold m_Lock and have checked that reader and stream exist.
void COggStream::StopLocked()
{
    m_pStream->Stop();
    ResetReader();
    m_nState = 1;
}

bool COggStream::AddSilence()
{
    // A tenth of a second: 176400 bytes a second give 17640 bytes. Zero bytes are silence in
    // signed 16-bit samples.
    const DWORD bytes = static_cast<DWORD>(m_pReader->GetFormat()->nAvgBytesPerSec * 0.1);
    // At least one byte is asked for, since calloc may answer a size of 0 with null, which would
    // look like a failure.
    BYTE* silence = static_cast<BYTE*>(calloc(bytes ? bytes : 1, 1));
    if (!silence)
    {
        g_Log.Print("AddSilence::malloc FAILED\n");
        return false;
    }
    m_pStream->AddSoundData(silence, bytes);
    free(silence);
    // State 3 stops further decoding while IsPlaying stays true, until CheckStopped sees the
    // stream stop and sets 1.
    m_nState = 3;
    return true;
}

// Moves at most one chunk from the decoder to the stream. False covers a lack of room, a decoding
// error and an empty read alike; FeedPass counts each as a failure.
bool COggStream::FeedData()
{
    ScopedLock lock(&m_Lock);
    if (m_pStream->GetAvailableSize() < kChunkBytes)
        return false;
    // A looped track rewinds and goes on reading in the same call; in any other state silence is
    // queued instead.
    if (m_pReader->GetRemainingSamples() <= 0)
    {
        if (m_nState != 4)
            return AddSilence();
        ResetReader();
    }
    UINT read = 0;
    HRESULT hr = m_pReader->Read(kChunkBytes, m_pChunk, &read);
    UpdatePosition();
    if (FAILED(hr))
    {
        g_Log.Print("m_pOggStream->Read FAILED: %x\n", unsigned(hr));
        return false;
    }
    if (!read)
        return false;
    return m_pStream->AddSoundData(m_pChunk, read);
}

void COggStream::CheckStopped()
{
    ScopedLock lock(&m_Lock);
    if (!IsPlaying() || m_pStream->IsPlaying())
        return;
    // A stream that ran dry with samples left is refilled and started again.
    if (m_pReader->GetRemainingSamples() <= 0 || !m_pStream->HasRunOut())
        m_nState = 1;
}

void COggStream::RestartFilledStream()
{
    ScopedLock lock(&m_Lock);
    if (!IsPlaying() || !m_pStream->HasRunOut() || m_pStream->IsPlaying())
        return;
    // In a buffer of 262144 bytes, 70000 free means 192144 queued, so the stream starts; with
    // 100000 free it keeps waiting for the feeder.
    const DWORD available = m_pStream->GetAvailableSize();
    const DWORD queued = m_pStream->GetBufferBytes() - available;
    if (queued > 0 && available <= kRefillBytes)
        m_pStream->Play();
}

// failures belongs to Run and is not reset between passes, so it counts over the thread's whole
// run, not failures in a row.
bool COggStream::FeedPass(int& failures)
{
    if (m_nState == 1 || m_nState == 0)
        return WaitForWake();
    // With the end reached or the buffer full enough there is nothing to decode, so the pass only
    // looks for a dry stream and naps.
    if (m_nState == 3 || m_pStream->GetAvailableSize() <= kRefillBytes)
    {
        RestartFilledStream();
        return SleepUnlessQuit(kIdleSleepMs);
    }
    while (failures < kMaxFailures && !QuitRequested())
    {
        // Taken anew for each chunk, so that Play and Stop get their turn in between. State and
        // free space are tested again because either may have changed meanwhile.
        ScopedLock lock(&m_Lock);
        if (!IsPlaying() || m_pStream->GetAvailableSize() <= kRefillBytes)
            break;
        if (!FeedData())
            ++failures;
        const DWORD queued = m_pStream->GetBufferBytes() - m_pStream->GetAvailableSize();
        // A dry stream starts as soon as more than 81920 bytes are queued, without waiting for the
        // fill to finish. A buffer of 122880 bytes may stop filling with only 40960 queued;
        // RestartFilledStream covers that case.
        if (m_pStream->HasRunOut() && !m_pStream->IsPlaying() && queued > kRefillBytes)
            m_pStream->Play();
    }
    RestartFilledStream();
    return !QuitRequested();
}

DWORD COggStream::Run()
{
    int failures = 0;
    while (failures < kMaxFailures)
    {
        if (!FeedPass(failures))
            return 0;
        CheckStopped();
    }
    // Too many failures end the track as Stop does, so IsPlaying turns false, and then the thread
    // itself.
    ScopedLock lock(&m_Lock);
    g_Log.Print("OggStream::Run NumFails >= 10\n");
    m_pStream->Stop();
    ResetReader();
    m_nState = 1;
    MarkEnding();
    return 0;
}
