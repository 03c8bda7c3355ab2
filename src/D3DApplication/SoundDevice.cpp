// The DirectSound device, its primary buffer and listener, and the volume scale.
#include "D3DApplication/SoundDevice.h"

IDirectSound8* g_pDS = nullptr;
IDirectSoundBuffer* g_pDSBPrimary = nullptr;
IDirectSound3DListener8* g_pDSListener = nullptr;
DS3DLISTENER g_DSListenerParams = {};
DSCAPS g_DSCaps = {};

HRESULT InitDirectSound(HWND)
{
    return E_NOTIMPL;
}

void ReleaseDirectSound() {}

std::string GetSoundDeviceSpeakerConfig()
{
    return "unknown speaker config";
}

std::string SpeakerConfigText(DWORD)
{
    return "unknown speaker config";
}

void GetSecondarySampleRateRange(DWORD* minRate, DWORD* maxRate)
{
    *minRate = g_pDS ? g_DSCaps.dwMinSecondarySampleRate : 0;
    *maxRate = g_pDS ? g_DSCaps.dwMaxSecondarySampleRate : 0;
}

LONG VolumeToDirectSound(int)
{
    return -10000;
}

int DirectSoundToVolume(LONG)
{
    return 0;
}
