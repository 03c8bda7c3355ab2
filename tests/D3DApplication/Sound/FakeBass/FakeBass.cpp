// A stand-in for the outside "bass.dll", built for the player's tests only: it exports the
// functions the player binds, records the calls that change something, plays nothing, and
// reports a stream as playing until the test's own clock has passed the stream's set length.
// Built three ways: complete, without the two optional functions (FAKEBASS_BARE), and without a
// needed one (FAKEBASS_LACKING).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdarg>
#include <cstring>

#define FAKEBASS_EXPORT extern "C" __declspec(dllexport)

namespace
{
// Used in both directions, so the conversions cancel: half a second is 88200 bytes, and 88200
// bytes are half a second.
const double kBytesPerSecond = 176400.0;
const int kMaxStreams = 64;

struct Stream
{
    bool open = false;
    bool playing = false;
    bool looping = false;
    double start = 0;
    double length = 0;
};

char g_Calls[16384];
size_t g_CallsLength = 0;
// A stream's handle is its index plus one, so 0 can mean no stream. Slots are not reused, as
// g_StreamCount only grows.
Stream g_Streams[kMaxStreams];
int g_StreamCount = 0;
int g_Error = 0;
bool g_InitFails = false;
// The clock moves only through FakeBass_Advance, so a test decides exactly when a stream ends.
double g_Now = 0;
double g_Length = 1.0;
DWORD g_Volume = 10000;

void Record(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The size passed is one less than the space left, which keeps room for the newline after the
    // text.
    int written =
        vsnprintf(g_Calls + g_CallsLength, sizeof(g_Calls) - g_CallsLength - 1, format, args);
    va_end(args);
    // vsnprintf can return more than it wrote when the text is cut, so the length is measured in
    // the buffer.
    if (written > 0)
        g_CallsLength += strlen(g_Calls + g_CallsLength);
    if (g_CallsLength + 1 < sizeof(g_Calls))
    {
        g_Calls[g_CallsLength++] = '\n';
        g_Calls[g_CallsLength] = 0;
    }
}

Stream* Find(DWORD handle)
{
    // The result is null for 0, for a handle not given out yet and for a freed stream; callers
    // turn that into their own failure value.
    if (handle == 0 || handle > DWORD(g_StreamCount) || !g_Streams[handle - 1].open)
        return nullptr;
    return &g_Streams[handle - 1];
}
} // namespace

// --- The test's controls -------------------------------------------------------

FAKEBASS_EXPORT const char* FakeBass_Calls()
{
    // The pointer is to the live buffer: later calls append to it and FakeBass_ClearCalls empties
    // it.
    return g_Calls;
}
FAKEBASS_EXPORT void FakeBass_ClearCalls()
{
    // Only the log is emptied; streams, clock, volume and error code stay.
    g_CallsLength = 0;
    g_Calls[0] = 0;
}
FAKEBASS_EXPORT void FakeBass_SetInitFails(BOOL fails)
{
    g_InitFails = fails != FALSE;
}
// Streams made from now on play this many seconds of the fake's clock.
FAKEBASS_EXPORT void FakeBass_SetLength(double seconds)
{
    g_Length = seconds;
}
FAKEBASS_EXPORT void FakeBass_Advance(double seconds)
{
    g_Now += seconds;
}

// --- The library's functions ---------------------------------------------------

FAKEBASS_EXPORT BOOL WINAPI BASS_Init(int device, DWORD frequency, DWORD flags, HWND window,
                                      const void* classId)
{
    // Pointers are logged as words, since their values can differ from run to run.
    Record("BASS_Init(%d,%lu,%lu,%s,%s)", device, frequency, flags, window ? "window" : "null",
           classId ? "id" : "null");
    if (!g_InitFails)
        return TRUE;
    // The code stays until another failure replaces it, as no success resets it.
    g_Error = 8;
    return FALSE;
}
FAKEBASS_EXPORT BOOL WINAPI BASS_Free()
{
    Record("BASS_Free()");
    return TRUE;
}
FAKEBASS_EXPORT BOOL WINAPI BASS_SetConfig(DWORD option, DWORD value)
{
    Record("BASS_SetConfig(%lu,%lu)", option, value);
    if (option == 5)
        g_Volume = value;
    return TRUE;
}
FAKEBASS_EXPORT DWORD WINAPI BASS_GetConfig(DWORD option)
{
    Record("BASS_GetConfig(%lu)", option);
    return option == 5 ? g_Volume : 0;
}
FAKEBASS_EXPORT DWORD WINAPI BASS_GetVersion()
{
    return 0x02040f00;
}
// Memory streams are recorded with their size and first bytes; file streams need the file.
FAKEBASS_EXPORT DWORD WINAPI BASS_StreamCreateFile(BOOL memory, const void* file, uint64_t offset,
                                                   uint64_t length, DWORD flags)
{
    if (memory)
    {
        // The ninth byte stays zero and ends the text. A length of 3 copies 3 bytes; a length of
        // 20 copies 8.
        char head[9] = {};
        memcpy(head, file, length < 8 ? size_t(length) : 8);
        Record("BASS_StreamCreateFile(1,%s,%llu,%llu,%lu)", head, (unsigned long long)offset,
               (unsigned long long)length, flags);
    }
    else
    {
        Record("BASS_StreamCreateFile(0,%s,%llu,%llu,%lu)", static_cast<const char*>(file),
               (unsigned long long)offset, (unsigned long long)length, flags);
        if (GetFileAttributesA(static_cast<const char*>(file)) == INVALID_FILE_ATTRIBUTES)
        {
            g_Error = 2;
            return 0;
        }
    }
    if (g_StreamCount == kMaxStreams)
        return 0;
    Stream& stream = g_Streams[g_StreamCount++];
    stream = Stream();
    stream.open = true;
    // The length is copied here, so a later FakeBass_SetLength leaves this stream alone. The
    // handle returned below is the new count: 1 for slot 0.
    stream.length = g_Length;
    return DWORD(g_StreamCount);
}
FAKEBASS_EXPORT BOOL WINAPI BASS_StreamFree(DWORD handle)
{
    Record("BASS_StreamFree(%lu)", handle);
    Stream* stream = Find(handle);
    if (stream)
        stream->open = false;
    return stream != nullptr;
}
FAKEBASS_EXPORT BOOL WINAPI BASS_ChannelPlay(DWORD handle, BOOL restart)
{
    Record("BASS_ChannelPlay(%lu,%d)", handle, restart);
    Stream* stream = Find(handle);
    if (!stream)
        return FALSE;
    // restart is logged but changes nothing: a play starts again from the current time either way.
    stream->playing = true;
    stream->start = g_Now;
    return TRUE;
}
FAKEBASS_EXPORT BOOL WINAPI BASS_ChannelStop(DWORD handle)
{
    Record("BASS_ChannelStop(%lu)", handle);
    Stream* stream = Find(handle);
    if (stream)
        stream->playing = false;
    return stream != nullptr;
}
#ifndef FAKEBASS_BARE
FAKEBASS_EXPORT int WINAPI BASS_ErrorGetCode()
{
    return g_Error;
}
#endif
#ifndef FAKEBASS_LACKING
FAKEBASS_EXPORT DWORD WINAPI BASS_ChannelIsActive(DWORD handle)
{
    // A stream of length 1.0 started at 2.0 is active at 2.5 and no longer at 3.0. A looping one
    // goes on until it is stopped, freed or set not to loop.
    const Stream* stream = Find(handle);
    const bool active =
        stream && stream->playing && (stream->looping || g_Now - stream->start < stream->length);
    return active ? 1 : 0;
}
#endif
FAKEBASS_EXPORT DWORD WINAPI BASS_ChannelFlags(DWORD handle, DWORD flags, DWORD mask)
{
    Record("BASS_ChannelFlags(%lu,%lu,%lu)", handle, flags, mask);
    Stream* stream = Find(handle);
    if (!stream)
        return DWORD(-1);
    // Looping changes only if the mask has bit 4. Mask 0 just reads the state; flags 0 with mask 4
    // clears it.
    if (mask & 4)
        stream->looping = (flags & 4) != 0;
    return stream->looping ? 4 : 0;
}
#ifndef FAKEBASS_BARE
FAKEBASS_EXPORT DWORD WINAPI BASS_PluginLoad(const char* file, DWORD flags)
{
    // Every load fails with code 2, so a player has to get by without plugins.
    Record("BASS_PluginLoad(%s,%lu)", file, flags);
    g_Error = 2;
    return 0;
}
#endif
FAKEBASS_EXPORT uint64_t WINAPI BASS_ChannelGetPosition(DWORD handle, DWORD)
{
    Stream* stream = Find(handle);
    if (!stream)
        return uint64_t(-1);
    const double played = stream->playing ? g_Now - stream->start : 0;
    return uint64_t(played * kBytesPerSecond);
}
FAKEBASS_EXPORT double WINAPI BASS_ChannelBytes2Seconds(DWORD handle, uint64_t position)
{
    // An unknown handle gives -1 here; the two functions that return bytes give uint64_t(-1), the
    // largest value, instead.
    return Find(handle) ? double(position) / kBytesPerSecond : -1;
}
FAKEBASS_EXPORT uint64_t WINAPI BASS_ChannelGetLength(DWORD handle, DWORD)
{
    Stream* stream = Find(handle);
    return stream ? uint64_t(stream->length * kBytesPerSecond) : uint64_t(-1);
}
