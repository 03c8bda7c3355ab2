// The DirectSound device, its primary buffer and listener, and the volume scale.
#include "D3DApplication/SoundDevice.h"

#include "Utils/DXErrorName.h"
#include "Utils/Log.h"
#include "Utils/Utils.h"

#include <cmath>

// Opens the default DirectSound device, keeps it with its primary buffer and 3D listener in
// globals, and converts volumes between percent and DirectSound's decibel scale. InitDirectSound
// fills the globals in the order they depend on each other: the device makes the primary buffer,
// and the buffer gives the listener. ReleaseDirectSound undoes this. The speaker and sample-rate
// queries test g_pDS and fall back to a fixed answer without a device, while the volume functions
// are plain arithmetic and need no set-up.
IDirectSound8* g_pDS = nullptr;
IDirectSoundBuffer* g_pDSBPrimary = nullptr;
IDirectSound3DListener8* g_pDSListener = nullptr;
DS3DLISTENER g_DSListenerParams = {};
DSCAPS g_DSCaps = {};

namespace
{
typedef HRESULT(WINAPI* DirectSoundCreate8Function)(LPCGUID, LPDIRECTSOUND8*, LPUNKNOWN);
// The creation function is exported by ordinal only on some systems.
const WORD kDirectSoundCreate8Ordinal = 11;

// DirectSoundEnumerateA calls this once per device; returning TRUE asks for the next one, so the
// whole list reaches the log.
BOOL CALLBACK LogSoundDevice(LPGUID, LPCSTR description, LPCSTR module, LPVOID)
{
    g_Log.Print(" Sound device: %s\n", description ? description : "");
    g_Log.Print(" Device module: %s\n", module ? module : "");
    return TRUE;
}

HRESULT CreateDevice(IDirectSound8** device)
{
    *device = nullptr;
    // The library handle is not freed here, because the code behind the created device lives in
    // that module.
    HMODULE library = LoadLibraryA("dsound.dll");
    if (!library)
        return HRESULT_FROM_WIN32(GetLastError());
    // MAKEINTRESOURCEA packs the ordinal into the name argument, which GetProcAddress then reads
    // as a number instead of a string.
    auto create = reinterpret_cast<DirectSoundCreate8Function>(reinterpret_cast<void*>(
        GetProcAddress(library, MAKEINTRESOURCEA(kDirectSoundCreate8Ordinal))));
    if (!create)
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    return create(nullptr, device, nullptr);
}

// Reads g_DSCaps, so InitDirectSound fills that first; the speaker line at the end asks the device
// itself.
void LogCaps()
{
    g_Log.Print(" Sound device parameters:\n");
    const struct
    {
        DWORD flag;
        const char* text;
    } flags[] = {
        {DSCAPS_EMULDRIVER, "  is being emulated through the waveform-audio functions\n"},
        {DSCAPS_PRIMARY16BIT, "  supports primary sound buffers with 16-bit samples\n"},
        {DSCAPS_PRIMARYSTEREO, "  supports stereo primary buffers\n"},
        {DSCAPS_SECONDARY16BIT,
         "  supports hardware-mixed secondary sound buffers with 16-bit samples\n"},
        {DSCAPS_SECONDARYSTEREO, "  supports hardware-mixed stereo secondary buffers\n"},
    };
    for (const auto& entry : flags)
    {
        if (g_DSCaps.dwFlags & entry.flag)
            g_Log.Print("%s", entry.text);
    }
    g_Log.Print("  supports sample rates from %u Hz to %u Hz\n",
                unsigned(g_DSCaps.dwMinSecondarySampleRate),
                unsigned(g_DSCaps.dwMaxSecondarySampleRate));
    g_Log.Print("  number of unallocated static buffers %u\n",
                unsigned(g_DSCaps.dwFreeHwMixingStaticBuffers));
    g_Log.Print("  maximum number of static buffers %u\n",
                unsigned(g_DSCaps.dwMaxHwMixingStaticBuffers));
    g_Log.Print("  number of unallocated 3-D buffers %u\n",
                unsigned(g_DSCaps.dwFreeHw3DStaticBuffers));
    g_Log.Print("  maximum number of static 3-D buffers %u\n",
                unsigned(g_DSCaps.dwMaxHw3DStaticBuffers));
    g_Log.Print("%s\n", GetSoundDeviceSpeakerConfig().c_str());
}

HRESULT CreatePrimaryBuffer()
{
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(DSBUFFERDESC);
    // DSBCAPS_CTRL3D is what lets the listener be queried from this buffer later, so both attempts
    // ask for it and only the volume control is given up in the second.
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME;
    HRESULT hr = g_pDS->CreateSoundBuffer(&desc, &g_pDSBPrimary, nullptr);
    if (SUCCEEDED(hr))
        return hr;
    g_Log.Print("  InitDirectSound error: CreateSoundBuffer with DSBCAPS_CTRLVOLUME returned %s\n",
                DXErrorName(hr));
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    hr = g_pDS->CreateSoundBuffer(&desc, &g_pDSBPrimary, nullptr);
    if (FAILED(hr))
        g_Log.Print("  InitDirectSound error: CreateSoundBuffer returned %s\n", DXErrorName(hr));
    return hr;
}

template <class T> void Release(const char* line, T*& pointer)
{
    g_Log.Print("%s", line);
    ReleaseComPtr(pointer);
}
} // namespace

HRESULT InitDirectSound(HWND hWnd)
{
    // What an earlier failed attempt made goes first.
    ReleaseComPtr(g_pDSListener);
    ReleaseComPtr(g_pDSBPrimary);
    ReleaseComPtr(g_pDS);
    HRESULT hr = CoInitialize(nullptr);
    // S_FALSE, which CoInitialize returns when COM is already initialised on this thread, is a
    // success code and passes this test.
    if (FAILED(hr))
    {
        g_Log.Print("  InitDirectSound error: CoInitialize returned %s\n", DXErrorName(hr));
        return hr;
    }
    DirectSoundEnumerateA(&LogSoundDevice, nullptr);
    hr = CreateDevice(&g_pDS);
    if (FAILED(hr))
    {
        g_Log.Print("  InitDirectSound error: DirectSoundCreate8 returned %s\n", DXErrorName(hr));
        return hr;
    }
    g_DSCaps = {};
    // DirectSound reads dwSize to learn which structure it was given, so it is set before the
    // call. A failure here is only logged, and set-up goes on.
    g_DSCaps.dwSize = sizeof(DSCAPS);
    hr = g_pDS->GetCaps(&g_DSCaps);
    if (FAILED(hr))
        g_Log.Print("  GetSoundDeviceBufferCaps error: GetCaps returned %s\n", DXErrorName(hr));
    LogCaps();
    // Changing the primary buffer's format needs at least the priority level, so this has to come
    // before SetFormat below.
    hr = g_pDS->SetCooperativeLevel(hWnd, DSSCL_PRIORITY);
    if (FAILED(hr))
    {
        g_Log.Print("  InitDirectSound error: SetCooperativeLevel returned %s\n", DXErrorName(hr));
        return hr;
    }
    hr = CreatePrimaryBuffer();
    if (FAILED(hr))
        return hr;
    hr = g_pDSBPrimary->QueryInterface(IID_IDirectSound3DListener8,
                                       reinterpret_cast<void**>(&g_pDSListener));
    if (FAILED(hr))
    {
        g_Log.Print("  InitDirectSound error: QueryInterface( IID_IDirectSound3DListener8 ) "
                    "returned %s\n",
                    DXErrorName(hr));
        return hr;
    }
    g_DSListenerParams = {};
    g_DSListenerParams.dwSize = sizeof(DS3DLISTENER);
    g_pDSListener->GetAllParameters(&g_DSListenerParams);

    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    // These two follow from the fields above and must agree with them: 2 channels of 2 bytes make
    // a 4-byte frame, and 44100 frames of 4 bytes make 176400 bytes per second.
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 176400;
    hr = g_pDSBPrimary->SetFormat(&format);
    if (FAILED(hr))
    {
        g_Log.Print("  InitDirectSound error: SetFormat returned %s\n", DXErrorName(hr));
        return hr;
    }
    return S_OK;
}

void ReleaseDirectSound()
{
    g_Log.Print("Releasing DirectSound\n");
    Release(" Release g_pDSBPrimary\n", g_pDSBPrimary);
    Release(" Release g_pDSListener\n", g_pDSListener);
    Release(" Release g_pDS\n", g_pDS);
    // COM is closed last, after the interfaces have been released.
    CoUninitialize();
}

std::string GetSoundDeviceSpeakerConfig()
{
    DWORD config = 0;
    // A missing device is turned into an error code, so it takes the same logged path as a failed
    // query.
    const HRESULT hr = g_pDS ? g_pDS->GetSpeakerConfig(&config) : DSERR_UNINITIALIZED;
    if (FAILED(hr))
    {
        g_Log.Print("  GetSoundDeviceSpeakerConfig error: GetSpeakerConfig returned %s\n",
                    DXErrorName(hr));
        return "unknown speaker config";
    }
    return SpeakerConfigText(config);
}

std::string SpeakerConfigText(DWORD config)
{
    // One DWORD packs two values: the configuration in its low byte and, for stereo, the speaker
    // angle in its third byte, which DSSPEAKER_GEOMETRY extracts below.
    switch (DSSPEAKER_CONFIG(config))
    {
    case DSSPEAKER_DIRECTOUT:
        return "The audio is passed through directly, without being configured for speakers.";
    case DSSPEAKER_HEADPHONE:
        return "The audio is played through headphones.";
    case DSSPEAKER_MONO:
        return "The audio is played through a single speaker.";
    case DSSPEAKER_QUAD:
        return "The audio is played through quadraphonic speakers.";
    case DSSPEAKER_SURROUND:
        return "The audio is played through surround speakers.";
    case DSSPEAKER_5POINT1:
        return "The audio is played through a speaker arrangement of five surround speakers "
               "with a subwoofer.";
    case DSSPEAKER_7POINT1:
        return "The audio is played through a speaker arrangement of seven surround speakers "
               "with a subwoofer.";
    // Only stereo leaves the switch without returning, as its text may get a second sentence about
    // the angle.
    case DSSPEAKER_STEREO:
        break;
    default:
        return "unknown speaker config";
    }
    std::string text = "The audio is played through stereo speakers.\n";
    const DWORD geometry = DSSPEAKER_GEOMETRY(config);
    // Just the four angles that DirectSound names are reported. With another value the text ends
    // after the first sentence and its line break.
    if (geometry == 5 || geometry == 10 || geometry == 20 || geometry == 180)
        text +=
            "The speakers are directed over an arc of " + std::to_string(geometry) + " degrees.";
    return text;
}

// The device pointer decides, not the caps, because g_DSCaps keeps its numbers after the device is
// released.
void GetSecondarySampleRateRange(DWORD* minRate, DWORD* maxRate)
{
    *minRate = g_pDS ? g_DSCaps.dwMinSecondarySampleRate : 0;
    *maxRate = g_pDS ? g_DSCaps.dwMaxSecondarySampleRate : 0;
}

LONG VolumeToDirectSound(int percent)
{
    // Below 0 the curve has no value: silence, as at 0.
    if (percent <= 0)
        return DSBVOLUME_MIN;
    // Adding 0.5 before floorf rounds to the nearest step, for negative values too. 100 percent
    // gives 0, full volume; 50 gives -1504.65, floored to -1505; 1 gives -10000, which already
    // equals DSBVOLUME_MIN.
    const float scaled = log10f(static_cast<float>(percent) * 0.01f) * 5000.0f + 0.5f;
    return static_cast<LONG>(floorf(scaled));
}

int DirectSoundToVolume(LONG volume)
{
    // The formula would turn -10000 into 1 percent, so silence is caught first. Since 1 percent is
    // also stored as -10000, it comes back as 0.
    if (volume == DSBVOLUME_MIN)
        return 0;
    // 0.0002 is 1/5000, the inverse of the factor in VolumeToDirectSound: -1505 gives about
    // 50.003, which rounds to 50.
    return static_cast<int>(
        floorf(powf(10.0f, static_cast<float>(volume) * 0.0002f) * 100.0f + 0.5f));
}

// Scales linearly and cuts the fraction: 50 percent in the range 20 to 60 gives 40 * 0.5 + 20 =
// 40. The full range returns early, so no float truncation touches the percent. Percents outside
// 0..100 are not clamped and land outside the range.
int MapVolumeIntoRange(int percent, int minimum, int maximum)
{
    if (minimum == 0 && maximum == 100)
        return percent;
    return static_cast<int>(static_cast<float>(maximum - minimum) *
                                (static_cast<float>(percent) * 0.01f) +
                            static_cast<float>(minimum));
}
