// BassLibrary: the functions of the outside "bass.dll" audio library that the music player calls,
// looked up by name at run time. The library is never shipped; when it is absent, lacks a needed
// function or fails to start, the player plays by each track's kind instead.
#pragma once

#include <windows.h>

#include <cstdint>

struct BassLibrary
{
    typedef BOOL(WINAPI* InitFunction)(int device, DWORD frequency, DWORD flags, HWND window,
                                       const void* classId);
    typedef BOOL(WINAPI* FreeFunction)();
    typedef BOOL(WINAPI* SetConfigFunction)(DWORD option, DWORD value);
    typedef DWORD(WINAPI* GetConfigFunction)(DWORD option);
    typedef DWORD(WINAPI* GetVersionFunction)();
    typedef DWORD(WINAPI* StreamCreateFileFunction)(BOOL memory, const void* file, uint64_t offset,
                                                    uint64_t length, DWORD flags);
    typedef BOOL(WINAPI* HandleFunction)(DWORD handle);
    typedef BOOL(WINAPI* ChannelPlayFunction)(DWORD handle, BOOL restart);
    typedef int(WINAPI* ErrorGetCodeFunction)();
    typedef DWORD(WINAPI* ChannelIsActiveFunction)(DWORD handle);
    typedef DWORD(WINAPI* ChannelFlagsFunction)(DWORD handle, DWORD flags, DWORD mask);
    typedef DWORD(WINAPI* PluginLoadFunction)(const char* file, DWORD flags);
    typedef uint64_t(WINAPI* ChannelBytesFunction)(DWORD handle, DWORD mode);
    typedef double(WINAPI* Bytes2SecondsFunction)(DWORD handle, uint64_t position);

    // The global stream volume, 0..10000.
    static const DWORD kConfigStreamVolume = 5;
    static const DWORD kActivePlaying = 1;
    static const DWORD kSampleLoop = 4;

    InitFunction BASS_Init = nullptr;
    FreeFunction BASS_Free = nullptr;
    SetConfigFunction BASS_SetConfig = nullptr;
    GetConfigFunction BASS_GetConfig = nullptr;
    GetVersionFunction BASS_GetVersion = nullptr;
    StreamCreateFileFunction BASS_StreamCreateFile = nullptr;
    HandleFunction BASS_StreamFree = nullptr;
    ChannelPlayFunction BASS_ChannelPlay = nullptr;
    HandleFunction BASS_ChannelStop = nullptr;
    ErrorGetCodeFunction BASS_ErrorGetCode = nullptr;
    ChannelIsActiveFunction BASS_ChannelIsActive = nullptr;
    ChannelFlagsFunction BASS_ChannelFlags = nullptr;
    PluginLoadFunction BASS_PluginLoad = nullptr;
    ChannelBytesFunction BASS_ChannelGetPosition = nullptr;
    Bytes2SecondsFunction BASS_ChannelBytes2Seconds = nullptr;
    ChannelBytesFunction BASS_ChannelGetLength = nullptr;

    // Looks every function up in the module; true when all but the two optional ones
    // (BASS_ErrorGetCode, BASS_PluginLoad) are there.
    bool Bind(HMODULE module);
    // The last error code, or -1 when the library cannot tell.
    int ErrorCode() const;
    // A position or length in seconds; 0 when either call fails.
    float ToSeconds(DWORD handle, uint64_t bytes) const;
};
