// CWaveSoundRead: RIFF/WAVE sounds through mmio, from a resource or a file.
#include "D3DApplication/SoundRead.h"

#include "Utils/Log.h"

#include <cstring>

namespace
{
// The text goes through "%s", so a percent sign in a message is printed and not read as a format.
HRESULT Fail(const char* message)
{
    g_Log.Print("%s", message);
    return E_FAIL;
}

// The format must hold exactly one conversion for an unsigned value, such as %x, because the code
// is the only argument passed on.
HRESULT FailWithCode(const char* format, MMRESULT code)
{
    g_Log.Print(format, unsigned(code));
    return E_FAIL;
}
} // namespace

CWaveSoundRead::~CWaveSoundRead()
{
    // Closing comes before the resource is freed, because a sound opened from a resource is read
    // straight out of that resource's memory.
    Close();
    // ReadMMIO allocates the format as an array of BYTE, so it has to be deleted as one.
    delete[] reinterpret_cast<BYTE*>(m_pFormat);
    m_pFormat = nullptr;
    if (m_hResource)
        FreeResource(m_hResource);
    m_hResource = nullptr;
}

HRESULT CWaveSoundRead::Open(WORD resourceId, const std::string& name)
{
    Close();
    // The name is taken as a file path only when no resource is found. A resource that is found
    // but cannot be loaded does not fall back to the file: m_hmmio stays null from Close and the
    // check below fails.
    if (HRSRC info = FindSoundResource(resourceId, name))
    {
        m_hResource = LoadResource(nullptr, info);
        void* bytes = m_hResource ? LockResource(m_hResource) : nullptr;
        if (bytes)
        {
            // With FOURCC_MEM, mmio reads the caller's buffer in place instead of copying it, so
            // m_hResource is kept for as long as the sound is open.
            MMIOINFO memory = {};
            memory.fccIOProc = FOURCC_MEM;
            memory.pchBuffer = static_cast<HPSTR>(bytes);
            memory.cchBuffer = static_cast<LONG>(SizeofResource(nullptr, info));
            m_hmmio = mmioOpenA(nullptr, &memory, MMIO_READWRITE);
        }
    }
    else
    {
        // MMIO_ALLOCBUF gives the file an I/O buffer, which Read depends on when it walks pchNext
        // and calls mmioAdvance.
        m_hmmio = mmioOpenA(const_cast<LPSTR>(name.c_str()), nullptr, MMIO_ALLOCBUF | MMIO_READ);
    }
    if (!m_hmmio)
        return Fail("  WaveOpenFile error: mmioOpen returned NULL\n");
    const HRESULT hr = ReadMMIO();
    if (FAILED(hr))
        return hr;
    return Reset();
}

// Leaves m_ckRiff describing the outer chunk, which Reset needs for its seek and search, and
// m_pFormat holding the sound's format.
HRESULT CWaveSoundRead::ReadMMIO()
{
    MMRESULT result = mmioDescend(m_hmmio, &m_ckRiff, nullptr, 0);
    if (result != MMSYSERR_NOERROR)
        return FailWithCode("  ReadMMIO error: mmioDescend returned %x\n", result);
    if (m_ckRiff.ckid != FOURCC_RIFF || m_ckRiff.fccType != mmioFOURCC('W', 'A', 'V', 'E'))
        return Fail("  ReadMMIO error: not RIFF/WAVE format\n");

    MMCKINFO ckIn = {};
    ckIn.ckid = mmioFOURCC('f', 'm', 't', ' ');
    result = mmioDescend(m_hmmio, &ckIn, &m_ckRiff, MMIO_FINDCHUNK);
    if (result != MMSYSERR_NOERROR)
        return FailWithCode("  ReadMMIO error: mmioDescend (MMIO_FINDCHUNK) returned %x\n", result);
    PCMWAVEFORMAT pcm = {};
    if (ckIn.cksize < sizeof(PCMWAVEFORMAT))
        return Fail("  ReadMMIO error: ckIn.cksize < size of PCMWAVEFORMAT\n");
    if (mmioRead(m_hmmio, reinterpret_cast<HPSTR>(&pcm), sizeof(pcm)) != sizeof(pcm))
        return Fail("  ReadMMIO error: mmioRead returned != size of PCMWAVEFORMAT\n");

    // A PCM format ends after the 16 bytes of PCMWAVEFORMAT. Other formats go on with a WORD that
    // counts the bytes behind it: with 32 extra bytes the block below is 18 + 32 = 50 bytes long.
    WORD extraBytes = 0;
    if (pcm.wf.wFormatTag != WAVE_FORMAT_PCM &&
        mmioRead(m_hmmio, reinterpret_cast<HPSTR>(&extraBytes), sizeof(WORD)) != sizeof(WORD))
        return Fail("  ReadMMIO error: mmioRead returned != size of WORD\n");
    delete[] reinterpret_cast<BYTE*>(m_pFormat);
    m_pFormat = reinterpret_cast<WAVEFORMATEX*>(new BYTE[sizeof(WAVEFORMATEX) + extraBytes]);
    memcpy(m_pFormat, &pcm, sizeof(pcm));
    m_pFormat->cbSize = extraBytes;
    // The extra bytes belong directly behind the WAVEFORMATEX, where codecs look for them.
    if (extraBytes > 0 &&
        mmioRead(m_hmmio, reinterpret_cast<HPSTR>(m_pFormat + 1), extraBytes) != extraBytes)
        return Fail("  ReadMMIO error: mmioRead returned != size of cbExtraBytes\n");

    result = mmioAscend(m_hmmio, &ckIn, 0);
    if (result != MMSYSERR_NOERROR)
        return FailWithCode("  ReadMMIO error: mmioAscend returned %x\n", result);
    return S_OK;
}

// Rewinds to the start of the samples, and may be called again to replay the sound. The RIFF data
// begins with the four-byte form type, so the search for "data" starts just behind it and passes
// over other chunks.
HRESULT CWaveSoundRead::Reset()
{
    if (!m_hmmio)
        return E_FAIL;
    if (mmioSeek(m_hmmio, static_cast<LONG>(m_ckRiff.dwDataOffset + sizeof(FOURCC)), SEEK_SET) ==
        -1)
        return Fail("  WaveStartDataRead error: mmioSeek returned -1\n");
    m_ckData = {};
    m_ckData.ckid = mmioFOURCC('d', 'a', 't', 'a');
    const MMRESULT result = mmioDescend(m_hmmio, &m_ckData, &m_ckRiff, MMIO_FINDCHUNK);
    if (result != MMSYSERR_NOERROR)
        return FailWithCode("  WaveStartDataRead error: mmioDescend returned %x\n", result);
    return S_OK;
}

// m_ckData.cksize counts the bytes still unread. With 10000 left and 4096 wanted, successive calls
// give 4096, 4096, 1808 and then 0; the end of the sound is thus S_OK with a count of 0.
HRESULT CWaveSoundRead::Read(UINT wanted, BYTE* destination, UINT* read)
{
    *read = 0;
    if (!m_hmmio)
        return E_FAIL;
    MMIOINFO info = {};
    MMRESULT result = mmioGetInfo(m_hmmio, &info, 0);
    if (result != MMSYSERR_NOERROR)
        return FailWithCode("  WaveReadFile error: mmioGetInfo returned %x\n", result);
    const UINT count = wanted < m_ckData.cksize ? wanted : m_ckData.cksize;
    m_ckData.cksize -= count;
    for (UINT i = 0; i < count; ++i)
    {
        // The buffer is used up and is refilled from the file. If it is still empty afterwards,
        // the file ends before the size in its data chunk is reached.
        if (info.pchNext == info.pchEndRead)
        {
            result = mmioAdvance(m_hmmio, &info, MMIO_READ);
            if (result != MMSYSERR_NOERROR)
                return FailWithCode("  WaveReadFile error: mmioAdvance returned %x\n", result);
            if (info.pchNext == info.pchEndRead)
                return Fail("  WaveReadFile error: mmioinfoIn.pchNext == mmioinfoIn.pchEndRead\n");
        }
        destination[i] = static_cast<BYTE>(*info.pchNext++);
    }
    // Hands the moved pchNext back to mmio; without this the next Read would start again at the
    // old position.
    result = mmioSetInfo(m_hmmio, &info, 0);
    if (result != MMSYSERR_NOERROR)
        return FailWithCode("  WaveReadFile error: mmioSetInfo returned %x\n", result);
    *read = count;
    return S_OK;
}

// May be called repeatedly. The format survives the close until the next ReadMMIO or the
// destructor replaces or frees it.
void CWaveSoundRead::Close()
{
    if (m_hmmio)
        mmioClose(m_hmmio, 0);
    m_hmmio = nullptr;
}
