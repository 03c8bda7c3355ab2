// SoundObject: a scene sound in a static DirectSound buffer, and the list of every sound.
#include "D3DApplication/SoundObject.h"

#include "D3DApplication/SoundDevice.h"
#include "D3DApplication/SoundRead.h"
#include "Scene/Object.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"
#include "Utils/Utils.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// Loads a scene sound whole into a static DirectSound buffer, then plays, mutes and moves it.
// Create picks a reader, sizes the buffer from it and fills it with the decoded data; PlayBuffer
// first brings back a lost buffer by reopening the reader and filling again. Each object joins a
// shared list when constructed and leaves it when destroyed, and the calls that act on all sounds
// walk that list. InitDirectSound must have made the device and the listener before Create can
// succeed.
std::vector<SoundObject*>& SoundList()
{
    // Built on first use, so a sound constructed during static initialisation still finds a ready
    // list.
    static std::vector<SoundObject*> list;
    return list;
}
// Not owned here: nothing in the class deletes it, and null means that loading reports no steps.
SoundObject::CLoadingProgressHandler* g_pProgressHandler = nullptr;

// Each read asks for this much and counts as one loading step, whatever the reader delivers.
const UINT kFillRequest = 100000;
// About a second of tries: a buffer that stays lost fails this play, and the next play tries
// again.
const int kRestoreTries = 100;
const DWORD kRestoreSleep = 10;
// A floor above zero: SetObjectProperties raises a zero or negative minimum distance to this
// before it reaches the 3D buffer.
const float kSmallestMinDistance = 1.1920929e-7f;
} // namespace

void SoundObject::SetProgressHandler(CLoadingProgressHandler* handler)
{
    g_pProgressHandler = handler;
}

SoundObject::CLoadingProgressHandler* SoundObject::GetProgressHandler()
{
    return g_pProgressHandler;
}

// Hands out the live list, not a copy. Creating or deleting a sound while walking it changes the
// vector and invalidates the caller's iterators.
const std::vector<SoundObject*>& SoundObject::GetSoundList()
{
    return SoundList();
}

SoundObject::SoundObject()
{
    SoundList().push_back(this);
}

SoundObject::~SoundObject()
{
    auto& list = SoundList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    delete m_pReader;
    m_pReader = nullptr;
    // The 3D interface was queried from the sound buffer and holds a reference of its own, so both
    // are released.
    ReleaseComPtr(m_pDS3DBuffer);
    ReleaseComPtr(m_pDSBuffer);
}

HRESULT SoundObject::Create(const std::string& name, int readerKind, bool control3D,
                            bool controlFrequency)
{
    if (!g_pDS)
    {
        g_Log.Print("  SoundObject error: No DirectSound interface\n");
        return E_FAIL;
    }
    // Stored first: the fill's failure lines name the sound.
    m_strName = name.empty() ? "Sound id 0" : name;
    // On success this leaves the reader open, which FillBuffer needs. The reader is closed once
    // the data is in the buffer but not deleted, so that RestoreBuffers can open it again.
    HRESULT hr = CreateStaticBuffer(name, readerKind, control3D, controlFrequency);
    if (FAILED(hr))
        return hr;
    hr = FillBuffer();
    if (FAILED(hr))
    {
        // A sound that could not be filled plays nothing, like one that has no buffer.
        ReleaseComPtr(m_pDS3DBuffer);
        ReleaseComPtr(m_pDSBuffer);
        return hr;
    }
    DSBCAPS caps = {};
    caps.dwSize = sizeof(DSBCAPS);
    m_pDSBuffer->GetCaps(&caps);
    m_pReader->Close();
    return S_OK;
}

HRESULT SoundObject::CreateStaticBuffer(const std::string& name, int readerKind, bool control3D,
                                        bool controlFrequency)
{
    if (!g_pDS || !g_pDSListener)
    {
        g_Log.Print("  SoundObject::CreateStaticBuffer error: No DirectSoundListener interface\n");
        return E_FAIL;
    }
    // What an earlier call made goes first, so an unknown reader kind or a failed Open below
    // leaves the object without a buffer rather than with the old sound.
    delete m_pReader;
    m_pReader = nullptr;
    ReleaseComPtr(m_pDS3DBuffer);
    ReleaseComPtr(m_pDSBuffer);
    if (readerKind == 0)
        m_pReader = new CWaveSoundRead;
    else if (readerKind == 1)
        m_pReader = new COggSoundRead;
    else
        return E_FAIL;
    HRESULT hr = m_pReader->Open(0, name);
    if (FAILED(hr))
        return hr;

    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(DSBUFFERDESC);
    // DirectSound allows only the controls asked for at creation: without these flags, later
    // volume, 3D or frequency changes fail. DSBCAPS_GLOBALFOCUS keeps the sound audible when
    // another window has the focus.
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;
    if (control3D)
        desc.dwFlags |= DSBCAPS_CTRL3D;
    if (controlFrequency)
        desc.dwFlags |= DSBCAPS_CTRLFREQUENCY;
    desc.dwBufferBytes = m_pReader->GetSize();
    desc.lpwfxFormat = const_cast<WAVEFORMATEX*>(m_pReader->GetFormat());
    desc.guid3DAlgorithm = GUID_NULL;
    const HRESULT created = g_pDS->CreateSoundBuffer(&desc, &m_pDSBuffer, nullptr);
    if (FAILED(created))
    {
        m_pDSBuffer = nullptr;
        g_Log.Print("  SoundObject::CreateStaticBuffer error: g_pDS->CreateSoundBuffer for %s "
                    "returned %s\n",
                    name.c_str(), DXErrorName(created));
        return created;
    }
    m_dwBufferSize = desc.dwBufferBytes;
    // Buffer size over byte rate gives seconds: 352800 bytes at 176400 bytes per second last 2
    // seconds. SetCurrentPosition relies on this value.
    m_fDuration =
        static_cast<float>(m_dwBufferSize) / static_cast<float>(desc.lpwfxFormat->nAvgBytesPerSec);
    m_pDSBuffer->GetFrequency(&m_dwFrequency);
    // A sound without 3D is finished here, with no 3D interface; Update and SetObjectProperties
    // test for that and leave it alone.
    if (!control3D)
        return S_OK;

    // This is a success code, so it passed the FAILED test above: the buffer exists, but not with
    // the 3D algorithm asked for.
    if (created == DS_NO_VIRTUALIZATION)
        g_Log.Print("  SoundObject::CreateStaticBuffer warning: CreateSoundBuffer returned "
                    "DS_NO_VIRTUALIZATION\n");
    hr = m_pDSBuffer->QueryInterface(IID_IDirectSound3DBuffer,
                                     reinterpret_cast<void**>(&m_pDS3DBuffer));
    if (FAILED(hr))
    {
        m_pDS3DBuffer = nullptr;
        g_Log.Print("  SoundObject::CreateStaticBuffer error: QueryInterface for %s returned %s\n",
                    name.c_str(), DXErrorName(hr));
        return hr;
    }
    m_3DParams = {};
    m_3DParams.dwSize = sizeof(DS3DBUFFER);
    hr = m_pDS3DBuffer->GetAllParameters(&m_3DParams);
    if (FAILED(hr))
        g_Log.Print("  SoundObject::CreateStaticBuffer error: GetAllParameters for %s returned "
                    "%s\n",
                    name.c_str(), DXErrorName(hr));
    // Normal mode takes positions as world coordinates rather than relative to the listener, which
    // fits the world position that Update sends. Failures in this part are logged only, and the
    // sound stays usable.
    m_3DParams.dwMode = DS3DMODE_NORMAL;
    hr = m_pDS3DBuffer->SetAllParameters(&m_3DParams, DS3D_IMMEDIATE);
    if (FAILED(hr))
        g_Log.Print("  SoundObject::CreateStaticBuffer error: SetAllParameters for %s returned "
                    "%s\n",
                    name.c_str(), DXErrorName(hr));
    return S_OK;
}

// Decodes the whole sound into a heap block first and copies it in one go, so the DirectSound
// buffer is locked only for the copy. The reader must be open, and both callers see to that.
HRESULT SoundObject::FillBuffer()
{
    if (!m_pReader || !m_pDSBuffer)
        return E_FAIL;
    const DWORD size = m_dwBufferSize;
    // Room for one whole request past the end: a reader that delivers more than it announced
    // writes into the slack, and the excess is cut.
    BYTE* data = new (std::nothrow) BYTE[static_cast<size_t>(size) + kFillRequest];
    if (!data)
    {
        g_Log.Print("  SoundObject::FillBuffer error: no memory for %u bytes of %s\n",
                    unsigned(size), m_strName.c_str());
        return E_OUTOFMEMORY;
    }
    DWORD filled = 0;
    while (filled < size)
    {
        UINT read = 0;
        // The write always fits if the reader keeps to the request: filled is below size here, and
        // the block has kFillRequest bytes beyond size. A sound of 250000 bytes may arrive as
        // 100000, 100000 and 50000.
        const HRESULT hr = m_pReader->Read(kFillRequest, data + filled, &read);
        if (g_pProgressHandler)
            g_pProgressHandler->OnSoundLoadingStep();
        if (FAILED(hr))
        {
            delete[] data;
            return hr;
        }
        // Compared by subtraction because filled is below size inside the loop, so the unsigned
        // difference cannot wrap, whereas a sum of filled and read could.
        if (read > size - filled)
        {
            g_Log.Print("  SoundObject::FillBuffer warning: %s decodes to more than its %u "
                        "bytes; the rest is cut\n",
                        m_strName.c_str(), unsigned(size));
            filled = size;
            break;
        }
        if (read == 0)
        {
            g_Log.Print("  SoundObject::FillBuffer warning: %s ends after %u of its %u bytes; "
                        "the rest is silent\n",
                        m_strName.c_str(), unsigned(filled), unsigned(size));
            // new leaves the block uninitialised, so without this the tail would play whatever the
            // memory held.
            memset(data + filled, 0, size - filled);
            break;
        }
        filled += read;
    }
    m_pReader->Reset();

    void* locked = nullptr;
    DWORD lockedSize = 0;
    // The lock starts at offset 0 and spans the buffer once, so it never wraps round the end and
    // the second pointer pair can be null.
    const HRESULT hr = m_pDSBuffer->Lock(0, size, &locked, &lockedSize, nullptr, nullptr, 0);
    if (FAILED(hr))
    {
        g_Log.Print("  SoundObject::FillBuffer error: m_pDSBuffer->Lock for %s returned %s\n",
                    m_strName.c_str(), DXErrorName(hr));
        delete[] data;
        return hr;
    }
    memcpy(locked, data, std::min(lockedSize, size));
    m_pDSBuffer->Unlock(locked, lockedSize, nullptr, 0);
    delete[] data;
    return S_OK;
}

// A lost buffer keeps its interface but not its contents. Restore gives the memory back without
// the sound, so the data has to be read and copied again. A missing buffer, or one that is not
// lost, counts as success with nothing to do.
HRESULT SoundObject::RestoreBuffers()
{
    if (!m_pDSBuffer)
        return S_OK;
    DWORD status = 0;
    HRESULT hr = m_pDSBuffer->GetStatus(&status);
    if (FAILED(hr))
    {
        g_Log.Print("  SoundObject::RestoreBuffers error: m_pDSBuffer->GetStatus for %s returned "
                    "%s\n",
                    m_strName.c_str(), DXErrorName(hr));
        return hr;
    }
    if (!(status & DSBSTATUS_BUFFERLOST))
        return S_OK;
    for (int attempt = 0;; ++attempt)
    {
        hr = m_pDSBuffer->Restore();
        // Only "still lost" is worth another try; success or a different error leaves the loop and
        // is sorted out below it.
        if (hr != DSERR_BUFFERLOST)
            break;
        if (attempt + 1 >= kRestoreTries)
        {
            g_Log.Print("  SoundObject::RestoreBuffers error: %s stays lost after %i tries\n",
                        m_strName.c_str(), kRestoreTries);
            return hr;
        }
        // The last try returns before this line, so 100 tries sleep 99 times, about 990 ms, and
        // the calling thread waits all that time.
        Sleep(kRestoreSleep);
    }
    if (FAILED(hr))
        return hr;
    // The reader was closed once the sound was loaded: it opens the sound again to refill it.
    if (m_pReader)
    {
        hr = m_pReader->Open(0, m_strName);
        if (FAILED(hr))
            return hr;
    }
    hr = FillBuffer();
    // Closed whether or not the refill worked, so the reader does not stay open between plays.
    if (m_pReader)
        m_pReader->Close();
    return hr;
}

HRESULT SoundObject::PlayBuffer(bool looping)
{
    if (!m_pDSBuffer)
        return E_FAIL;
    // DirectSound refuses to play a lost buffer, so restoring comes before the status check and
    // the play.
    HRESULT hr = RestoreBuffers();
    if (FAILED(hr))
        return hr;
    DWORD status = 0;
    hr = m_pDSBuffer->GetStatus(&status);
    if (FAILED(hr))
    {
        g_Log.Print("  SoundObject::PlayBuffer error: m_pDSBuffer->GetStatus for %s returned %s\n",
                    m_strName.c_str(), DXErrorName(hr));
        return hr;
    }
    if (status & DSBSTATUS_PLAYING)
    {
        // Rewound without a stop, so it starts again without a gap, in its earlier mode.
        SetCurrentPosition(0);
    }
    else
    {
        hr = m_pDSBuffer->Play(0, 0, looping ? DSBPLAY_LOOPING : 0);
        if (FAILED(hr))
            return hr;
    }
    m_bPlaying = 1;
    m_bLooping = looping ? 1 : 0;
    return S_OK;
}

HRESULT SoundObject::SetCurrentPosition(float seconds)
{
    if (!m_pDSBuffer)
        return E_FAIL;
    // Also refuses position 0 in a sound of zero length, which keeps 0/0 out of the division
    // below.
    if (seconds >= m_fDuration)
        return E_FAIL;
    // Turns the time into a share of the buffer: 0.5 seconds of a 2-second sound of 352800 bytes
    // gives offset 88200.
    const DWORD offset = static_cast<DWORD>(seconds / m_fDuration * m_dwBufferSize);
    return m_pDSBuffer->SetCurrentPosition(offset);
}

HRESULT SoundObject::Stop()
{
    if (!m_pDSBuffer)
        return E_FAIL;
    const HRESULT hr = m_pDSBuffer->Stop();
    if (FAILED(hr))
        return hr;
    m_bPlaying = 0;
    // DirectSound's Stop leaves the play position where it was, so without this rewind the next
    // play would go on from the middle.
    return m_pDSBuffer->SetCurrentPosition(0);
}

bool SoundObject::IsPlaying()
{
    if (!m_pDSBuffer)
        return false;
    DWORD status = 0;
    if (FAILED(m_pDSBuffer->GetStatus(&status)))
        return false;
    // Asks the buffer instead of m_bPlaying, because that flag stays 1 when a sound that does not
    // loop runs out by itself.
    return (status & DSBSTATUS_PLAYING) != 0;
}

HRESULT SoundObject::SetVolume(int percent)
{
    // The percent is stored unmapped and before any check, so a volume set while muted or without
    // a buffer is remembered, and ToggleMute can put it through the mapping again.
    m_uVolume = static_cast<UINT>(percent);
    if (!m_pDSBuffer)
        return E_FAIL;
    // The sound's own range is applied before the decibel scale: 50 in a range of 20 to 60 becomes
    // 40, which VolumeToDirectSound turns into -1990.
    const int mapped = MapVolumeIntoRange(percent, m_nMinVolume, m_nMaxVolume);
    // Kept for the unmute.
    if (m_bMuted)
        return E_FAIL;
    return m_pDSBuffer->SetVolume(VolumeToDirectSound(mapped));
}

HRESULT SoundObject::SetObjectProperties(float minDistance, float maxDistance)
{
    if (!m_pDS3DBuffer)
        return E_FAIL;
    // Update moves the 3D buffer without touching m_3DParams, so position and velocity are read
    // back first. Otherwise SetAllParameters, which writes the whole structure, would throw the
    // sound back to an old place.
    m_pDS3DBuffer->GetPosition(&m_3DParams.vPosition);
    m_pDS3DBuffer->GetVelocity(&m_3DParams.vVelocity);
    m_3DParams.flMaxDistance = maxDistance;
    m_3DParams.flMinDistance = std::max(minDistance, kSmallestMinDistance);
    const HRESULT hr = m_pDS3DBuffer->SetAllParameters(&m_3DParams, DS3D_IMMEDIATE);
    if (FAILED(hr))
        g_Log.Print("  SoundObject::SetObjectProperties error: SetAllParameters for %s returned "
                    "%s\n",
                    m_strName.c_str(), DXErrorName(hr));
    return hr;
}

void SoundObject::Update()
{
    if (!m_pAttachedObject || !m_pDS3DBuffer)
        return;
    const float* position = m_pAttachedObject->GetWorldPosition();
    // The second and third components change places, as DirectSound's y axis points up: a world
    // position of (1, 2, 3) is sent as (1, 3, 2).
    m_pDS3DBuffer->SetPosition(position[0], position[2], position[1], DS3D_IMMEDIATE);
}

void SoundObject::UpdateAll()
{
    for (SoundObject* sound : SoundList())
        sound->Update();
}

void SoundObject::ToggleMute()
{
    if (m_bMuted)
    {
        // Cleared before the call, because SetVolume returns without touching the buffer while the
        // sound is muted.
        m_bMuted = 0;
        SetVolume(static_cast<int>(m_uVolume));
        return;
    }
    if (m_pDSBuffer)
        m_pDSBuffer->SetVolume(DSBVOLUME_MIN);
    m_bMuted = 1;
}

// Each sound flips its own state, so in a list where some are muted already, those become audible
// while the others fall silent.
void SoundObject::ToggleMuteAll()
{
    for (SoundObject* sound : SoundList())
        sound->ToggleMute();
}

// Null is accepted, as delete ignores it. The caller's pointer is dangling afterwards.
void DeleteSoundObject(SoundObject* sound)
{
    // The destructor releases the reader and buffers and takes the sound off the list, so no
    // later walk of the list meets it.
    delete sound;
}
