// BassLibrary: binding the outside audio library's functions by name.
#include "D3DApplication/BassLibrary.h"

namespace
{
// The address is stored even when the lookup fails, so a function the library lacks stays null and
// can be tested before use.
template <class Function> bool Find(HMODULE module, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return function != nullptr;
}
} // namespace

bool BassLibrary::Bind(HMODULE module)
{
    // Every name is looked up, even after a miss, so the version can still be logged.
    bool complete = Find(module, "BASS_Init", BASS_Init);
    // &= evaluates its right side even when complete is already false, which && would not.
    complete &= Find(module, "BASS_Free", BASS_Free);
    complete &= Find(module, "BASS_SetConfig", BASS_SetConfig);
    complete &= Find(module, "BASS_GetConfig", BASS_GetConfig);
    complete &= Find(module, "BASS_GetVersion", BASS_GetVersion);
    complete &= Find(module, "BASS_StreamCreateFile", BASS_StreamCreateFile);
    complete &= Find(module, "BASS_StreamFree", BASS_StreamFree);
    complete &= Find(module, "BASS_ChannelPlay", BASS_ChannelPlay);
    complete &= Find(module, "BASS_ChannelStop", BASS_ChannelStop);
    // The result is dropped, so a library without this function still binds; ErrorCode tests the
    // pointer instead.
    Find(module, "BASS_ErrorGetCode", BASS_ErrorGetCode);
    complete &= Find(module, "BASS_ChannelIsActive", BASS_ChannelIsActive);
    complete &= Find(module, "BASS_ChannelFlags", BASS_ChannelFlags);
    // Also optional: a caller must test this pointer for null even after Bind returned true.
    Find(module, "BASS_PluginLoad", BASS_PluginLoad);
    complete &= Find(module, "BASS_ChannelGetPosition", BASS_ChannelGetPosition);
    complete &= Find(module, "BASS_ChannelBytes2Seconds", BASS_ChannelBytes2Seconds);
    complete &= Find(module, "BASS_ChannelGetLength", BASS_ChannelGetLength);
    return complete;
}

int BassLibrary::ErrorCode() const
{
    return BASS_ErrorGetCode ? BASS_ErrorGetCode() : -1;
}

// Calls through the bound pointer without a test, so Bind must have succeeded first.
float BassLibrary::ToSeconds(DWORD handle, uint64_t bytes) const
{
    // All bits set is how the position and length calls report failure.
    if (bytes == static_cast<uint64_t>(-1))
        return 0;
    // The conversion signals its own failure with a negative number, which becomes 0 here.
    const double seconds = BASS_ChannelBytes2Seconds(handle, bytes);
    return seconds < 0 ? 0 : static_cast<float>(seconds);
}
