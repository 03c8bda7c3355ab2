// CSoundRead: decoders of one sound into 16-bit PCM -- RIFF/WAVE through mmio, OGG Vorbis
// through vorbisfile -- from an RCDATA resource or a file. Used by the scene sounds and the OGG
// music stream.
#pragma once

#include <windows.h>

#include <cstdio>
#include <mmsystem.h>
#include <string>
#include <vorbis/vorbisfile.h>

class CSoundRead
{
public:
    virtual ~CSoundRead() = default;
    // A non-zero id names an RCDATA resource by number; otherwise the name is tried as an
    // RCDATA resource name first and as a file path second.
    virtual HRESULT Open(WORD resourceId, const std::string& name) = 0;
    // Back to the first sample.
    virtual HRESULT Reset() = 0;
    virtual HRESULT Read(UINT wanted, BYTE* destination, UINT* read) = 0;
    virtual void Close() = 0;
    // Decoded bytes; the reads of one reader together never deliver more.
    virtual DWORD GetSize() = 0;
    // 18 bytes: the PCM format with its extra-size field (and extra bytes for the wave reader).
    virtual const WAVEFORMATEX* GetFormat() = 0;
    virtual LONG GetRemainingSamples() = 0;

protected:
    // The RCDATA resource of the program that Open's rule names; null when there is none and
    // the name is to be tried as a file.
    static HRSRC FindSoundResource(WORD resourceId, const std::string& name);
};

class CWaveSoundRead : public CSoundRead
{
public:
    ~CWaveSoundRead() override;
    HRESULT Open(WORD resourceId, const std::string& name) override;
    HRESULT Reset() override;
    HRESULT Read(UINT wanted, BYTE* destination, UINT* read) override;
    void Close() override;
    // The data chunk's remaining size: it shrinks as Read consumes it.
    DWORD GetSize() override { return m_ckData.cksize; }
    const WAVEFORMATEX* GetFormat() override { return m_pFormat; }
    LONG GetRemainingSamples() override { return 0; }

private:
    HRESULT ReadMMIO();
    WAVEFORMATEX* m_pFormat = nullptr;
    HMMIO m_hmmio = nullptr;
    MMCKINFO m_ckRiff = {};
    MMCKINFO m_ckData = {};
    HGLOBAL m_hResource = nullptr;
};

class COggSoundRead : public CSoundRead
{
public:
    COggSoundRead();
    ~COggSoundRead() override;
    HRESULT Open(WORD resourceId, const std::string& name) override;
    HRESULT Reset() override;
    HRESULT Read(UINT wanted, BYTE* destination, UINT* read) override;
    void Close() override;
    DWORD GetSize() override { return m_dwSize; }
    const WAVEFORMATEX* GetFormat() override { return &m_Format; }
    LONG GetRemainingSamples() override;
    // The decoder's position and length in seconds; 0 while closed.
    double GetTimeTell();
    double GetTimeTotal();

private:
    friend class COggMemorySource;
    OggVorbis_File m_Vorbis = {};
    bool m_bOpen = false;
    ov_callbacks m_Callbacks = {};
    // The memory source over a locked resource.
    const BYTE* m_pData = nullptr;
    DWORD m_dwDataSize = 0;
    DWORD m_dwDataPos = 0;
    DWORD m_dwSize = 0;
    WAVEFORMATEX m_Format = {};
    HGLOBAL m_hResource = nullptr;
    FILE* m_pFile = nullptr;
};
