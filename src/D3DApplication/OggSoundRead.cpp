// COggSoundRead: OGG Vorbis sounds through vorbisfile, from a resource in memory or a file.
#include "D3DApplication/SoundRead.h"

COggSoundRead::COggSoundRead() = default;
COggSoundRead::~COggSoundRead() = default;
HRESULT COggSoundRead::Open(WORD, const std::string&)
{
    return E_FAIL;
}
HRESULT COggSoundRead::Reset()
{
    return E_FAIL;
}
HRESULT COggSoundRead::Read(UINT, BYTE*, UINT* read)
{
    *read = 0;
    return E_FAIL;
}
void COggSoundRead::Close() {}
LONG COggSoundRead::GetRemainingSamples()
{
    return 0;
}
double COggSoundRead::GetTimeTell()
{
    return 0;
}
double COggSoundRead::GetTimeTotal()
{
    return 0;
}
