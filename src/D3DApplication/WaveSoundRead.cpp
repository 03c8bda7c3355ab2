// CWaveSoundRead: RIFF/WAVE sounds through mmio, from a resource or a file.
#include "D3DApplication/SoundRead.h"

CWaveSoundRead::~CWaveSoundRead() = default;
HRESULT CWaveSoundRead::Open(WORD, const std::string&)
{
    return E_FAIL;
}
HRESULT CWaveSoundRead::Reset()
{
    return E_FAIL;
}
HRESULT CWaveSoundRead::Read(UINT, BYTE*, UINT* read)
{
    *read = 0;
    return E_FAIL;
}
void CWaveSoundRead::Close() {}
HRESULT CWaveSoundRead::ReadMMIO()
{
    return E_FAIL;
}
