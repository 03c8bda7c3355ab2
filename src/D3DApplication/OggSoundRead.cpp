// COggSoundRead: OGG Vorbis sounds through vorbisfile, from a resource in memory or a file.
#include "D3DApplication/SoundRead.h"

#include "Utils/Log.h"

#include <climits>
#include <cstring>

namespace
{
// vorbisfile's largest useful request: one call never hands out more than this.
const UINT kOggReadStep = 4096;
} // namespace

// The memory source's callbacks see the reader itself as their data source.
class COggMemorySource
{
public:
    // Works like fread on the resource's bytes: the request is cut to what is left, the bytes are
    // copied and the position moves on. With 100 bytes left, a request for 4096 items of size 1
    // copies 100 and returns 100; the next one returns 0, which vorbisfile takes as the end of the
    // data.
    static size_t Read(void* destination, size_t size, size_t count, void* source)
    {
        COggSoundRead& self = *static_cast<COggSoundRead*>(source);
        // The test before the unsigned subtraction keeps a position at or past the end from
        // wrapping to a huge remainder.
        const DWORD remaining =
            self.m_dwDataPos < self.m_dwDataSize ? self.m_dwDataSize - self.m_dwDataPos : 0;
        // Must come before the division by size in the return.
        if (size == 0)
            return 0;
        size_t bytes = size * count;
        if (bytes > remaining)
            bytes = remaining;
        memcpy(destination, self.m_pData + self.m_dwDataPos, bytes);
        self.m_dwDataPos += static_cast<DWORD>(bytes);
        return bytes / size;
    }
    // Out-of-range offsets are clamped to the data, so Read never starts outside it. SEEK_CUR
    // moves nothing and returns the current position; vorbisfile probes with it on opening to
    // learn whether the source can seek. SEEK_END goes to the very end whatever the offset.
    static int Seek(void* source, ogg_int64_t offset, int whence)
    {
        COggSoundRead& self = *static_cast<COggSoundRead*>(source);
        if (whence == SEEK_SET)
            self.m_dwDataPos = offset < 0                   ? 0
                               : offset > self.m_dwDataSize ? self.m_dwDataSize
                                                            : static_cast<DWORD>(offset);
        else if (whence == SEEK_END)
            self.m_dwDataPos = self.m_dwDataSize;
        return static_cast<int>(self.m_dwDataPos);
    }
    // Nothing to release here: the bytes belong to the resource, which COggSoundRead::Close lets
    // go.
    static int Close(void*) { return 0; }
    static long Tell(void* source)
    {
        return static_cast<long>(static_cast<COggSoundRead*>(source)->m_dwDataPos);
    }
};

COggSoundRead::COggSoundRead()
{
    m_Callbacks.read_func = &COggMemorySource::Read;
    m_Callbacks.seek_func = &COggMemorySource::Seek;
    m_Callbacks.close_func = &COggMemorySource::Close;
    m_Callbacks.tell_func = &COggMemorySource::Tell;
}

COggSoundRead::~COggSoundRead()
{
    Close();
}

// A resource matching the id or name wins; only when none is found is the name opened as a file.
// After a failure m_bOpen is still false, so the other methods refuse to touch the decoder.
HRESULT COggSoundRead::Open(WORD resourceId, const std::string& name)
{
    // Lets one reader be opened again without leaking the previous decoder or resource.
    Close();
    if (HRSRC info = FindSoundResource(resourceId, name))
    {
        m_hResource = LoadResource(nullptr, info);
        m_pData = static_cast<const BYTE*>(m_hResource ? LockResource(m_hResource) : nullptr);
        if (!m_pData)
        {
            g_Log.Print("  CCOggSoundRead::LockResource error: returned NULL\n");
            return E_FAIL;
        }
        // Size and position must be set before ov_open_callbacks, which already reads the headers
        // through the callbacks.
        m_dwDataSize = SizeofResource(nullptr, info);
        m_dwDataPos = 0;
        const int result = ov_open_callbacks(this, &m_Vorbis, nullptr, 0, m_Callbacks);
        if (result != 0)
        {
            g_Log.Print("  CCOggSoundRead::Open error: ov_open_callbacks returned %i\n", result);
            return E_FAIL;
        }
    }
    else
    {
        m_pFile = name.empty() ? nullptr : fopen(name.c_str(), "rb");
        if (!m_pFile)
        {
            g_Log.Print("  CCOggSoundRead::Open error: fopen call failed\n");
            return E_FAIL;
        }
        // On success the decoder owns the file and closes it when cleared.
        const int result = ov_open(m_pFile, &m_Vorbis, nullptr, 0);
        if (result != 0)
        {
            // A failed ov_open leaves the file with its caller, so it is closed here.
            fclose(m_pFile);
            m_pFile = nullptr;
            g_Log.Print("  CCOggSoundRead::Open error: ov_open returned %i\n", result);
            return E_FAIL;
        }
    }
    m_bOpen = true;
    const vorbis_info* stream = ov_info(&m_Vorbis, -1);
    const WORD channels = stream ? static_cast<WORD>(stream->channels) : 1;
    // The format describes what Read asks of ov_read: interleaved 16-bit samples. Stereo at 44100
    // Hz gives a block of 4 bytes and 176400 bytes a second.
    m_Format = {};
    m_Format.wFormatTag = WAVE_FORMAT_PCM;
    m_Format.nChannels = channels;
    m_Format.nSamplesPerSec = stream ? static_cast<DWORD>(stream->rate) : 0;
    m_Format.wBitsPerSample = 16;
    m_Format.nBlockAlign = static_cast<WORD>(2 * channels);
    m_Format.nAvgBytesPerSec = m_Format.nBlockAlign * m_Format.nSamplesPerSec;
    // A stream whose length cannot be told (or that does not fit) announces nothing.
    const ogg_int64_t samples = ov_pcm_total(&m_Vorbis, -1);
    // The total is counted per channel, so it is multiplied by the block: 441000 stereo samples
    // make 1764000 bytes. A negative error code becomes 0.
    const ogg_int64_t bytes = samples > 0 ? samples * m_Format.nBlockAlign : 0;
    m_dwSize = bytes <= static_cast<ogg_int64_t>(UINT_MAX) ? static_cast<DWORD>(bytes) : 0;
    return S_OK;
}

HRESULT COggSoundRead::Reset()
{
    if (!m_bOpen)
        return E_FAIL;
    return ov_pcm_seek(&m_Vorbis, 0) == 0 ? S_OK : E_FAIL;
}

HRESULT COggSoundRead::Read(UINT wanted, BYTE* destination, UINT* read)
{
    *read = 0;
    if (!m_bOpen)
        return E_FAIL;
    // A request is filled to about half or more: the loading-step count of a sound follows it.
    while (wanted - *read > *read)
    {
        // For wanted = 40960 the loop goes on while fewer than 20480 bytes are in: five full steps
        // of 4096 end it exactly there. Shorter answers from ov_read only mean more steps.
        const UINT step = wanted - *read < kOggReadStep ? wanted - *read : kOggReadStep;
        int bitstream = 0;
        // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples, as m_Format
        // promises.
        const long result = ov_read(&m_Vorbis, reinterpret_cast<char*>(destination + *read),
                                    static_cast<int>(step), 0, 2, 1, &bitstream);
        // The end of the stream is no error: the caller gets S_OK with a short count, possibly 0.
        if (result == 0)
            break;
        if (result < 0)
        {
            g_Log.Print("  COggSoundRead::Read error: error in the stream\n");
            return E_FAIL;
        }
        *read += static_cast<UINT>(result);
    }
    return S_OK;
}

void COggSoundRead::Close()
{
    // Clearing a decoder that never opened is avoided. ov_clear also closes a file source, which
    // is why m_pFile is just forgotten below.
    if (m_bOpen)
        ov_clear(&m_Vorbis);
    m_bOpen = false;
    m_pFile = nullptr;
    if (m_hResource)
        FreeResource(m_hResource);
    m_hResource = nullptr;
    m_pData = nullptr;
    m_dwDataSize = m_dwDataPos = 0;
}

LONG COggSoundRead::GetRemainingSamples()
{
    if (!m_bOpen)
        return 0;
    // Counted per channel, not in bytes; COggStream takes 0 or less as the end of the track.
    return static_cast<LONG>(ov_pcm_total(&m_Vorbis, -1) - ov_pcm_tell(&m_Vorbis));
}

double COggSoundRead::GetTimeTell()
{
    return m_bOpen ? ov_time_tell(&m_Vorbis) : 0;
}

double COggSoundRead::GetTimeTotal()
{
    return m_bOpen ? ov_time_total(&m_Vorbis, -1) : 0;
}
