// SoundObject: one scene sound, decoded whole into a DirectSound static buffer, optionally
// positioned in 3D at a scene object; the process-wide list of every sound made.
#pragma once

#include <windows.h>

#include <mmsystem.h>

#include <dsound.h>
#include <string>
#include <vector>

class CSoundRead;
class Object;

class SoundObject
{
public:
    // Told of one loading step after every read of 100000 bytes while a sound loads.
    class CLoadingProgressHandler
    {
    public:
        virtual ~CLoadingProgressHandler() = default;
        virtual void OnSoundLoadingStep() = 0;
    };
    static void SetProgressHandler(CLoadingProgressHandler* handler);
    static CLoadingProgressHandler* GetProgressHandler();

    // Every sound joins the list when constructed and leaves it when deleted.
    static const std::vector<SoundObject*>& GetSoundList();

    SoundObject();
    ~SoundObject();
    SoundObject(const SoundObject&) = delete;
    SoundObject& operator=(const SoundObject&) = delete;

    // Reader kind 0 = wave, 1 = OGG.
    HRESULT Create(const std::string& name, int readerKind, bool control3D, bool controlFrequency);
    HRESULT CreateStaticBuffer(const std::string& name, int readerKind, bool control3D,
                               bool controlFrequency);
    HRESULT FillBuffer();
    HRESULT RestoreBuffers();
    HRESULT PlayBuffer(bool looping);
    HRESULT Stop();
    bool IsPlaying();
    HRESULT SetCurrentPosition(float seconds);
    // Mapped into the volume range; while muted only stored (and E_FAIL).
    HRESULT SetVolume(int percent);
    HRESULT SetObjectProperties(float minDistance, float maxDistance);
    // Follows the attached object: the scene is z-up, DirectSound y-up.
    void Update();
    static void UpdateAll();
    static void ToggleMuteAll();
    void ToggleMute();

    IDirectSoundBuffer* m_pDSBuffer = nullptr;
    IDirectSound3DBuffer* m_pDS3DBuffer = nullptr;
    DS3DBUFFER m_3DParams = {};
    DWORD m_dwBufferSize = 0;
    float m_fDuration = 0;
    CSoundRead* m_pReader = nullptr;
    std::string m_strName;
    int m_nMinVolume = 0;
    int m_nMaxVolume = 100;
    UINT m_uVolume = 100;
    int m_bMuted = 0;
    int m_bPlaying = 0;
    int m_bLooping = 0;
    // The scene object whose world position the sound follows; null for a fixed sound.
    Object* m_pAttachedObject = nullptr;
    DWORD m_dwFrequency = 0;
};

// Releases the sound's reader and buffers and frees it.
void DeleteSoundObject(SoundObject* sound);
