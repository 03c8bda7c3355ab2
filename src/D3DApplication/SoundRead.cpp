// CSoundRead: what both decoders share -- where a sound's bytes come from.
#include "D3DApplication/SoundRead.h"

HRSRC CSoundRead::FindSoundResource(WORD resourceId, const std::string& name)
{
    if (resourceId != 0)
        return FindResourceA(nullptr, MAKEINTRESOURCEA(resourceId), MAKEINTRESOURCEA(10));
    if (name.empty())
        return nullptr;
    return FindResourceA(nullptr, name.c_str(), MAKEINTRESOURCEA(10));
}
