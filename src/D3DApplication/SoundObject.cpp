// SoundObject: a scene sound in a static DirectSound buffer, and the list of every sound.
#include "D3DApplication/SoundObject.h"

#include <algorithm>

namespace
{
std::vector<SoundObject*>& SoundList()
{
    static std::vector<SoundObject*> list;
    return list;
}
SoundObject::CLoadingProgressHandler* g_pProgressHandler = nullptr;
} // namespace

void SoundObject::SetProgressHandler(CLoadingProgressHandler* handler)
{
    g_pProgressHandler = handler;
}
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
}
HRESULT SoundObject::Create(const std::string&, int, bool, bool)
{
    return E_FAIL;
}
HRESULT SoundObject::CreateStaticBuffer(const std::string&, int, bool, bool)
{
    return E_FAIL;
}
HRESULT SoundObject::FillBuffer()
{
    return E_FAIL;
}
HRESULT SoundObject::RestoreBuffers()
{
    return S_OK;
}
HRESULT SoundObject::PlayBuffer(bool)
{
    return E_FAIL;
}
HRESULT SoundObject::Stop()
{
    return E_FAIL;
}
bool SoundObject::IsPlaying()
{
    return false;
}
HRESULT SoundObject::SetCurrentPosition(float)
{
    return E_FAIL;
}
HRESULT SoundObject::SetVolume(int)
{
    return E_FAIL;
}
HRESULT SoundObject::SetObjectProperties(float, float)
{
    return E_FAIL;
}
void SoundObject::Update() {}
void SoundObject::UpdateAll() {}
void SoundObject::ToggleMuteAll() {}
void SoundObject::ToggleMute() {}

void DeleteSoundObject(SoundObject* sound)
{
    delete sound;
}
