// Sound files that the sound tests make at run time: RIFF/WAVE tones written by hand (whole,
// truncated or malformed), OGG Vorbis tones encoded with libvorbisenc, and the device they play
// on.
#pragma once

#include "D3DApplication/SoundDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vorbis/vorbisenc.h>

namespace ToneFiles
{
inline void Put16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

inline void Put32(std::string& out, uint32_t v)
{
    Put16(out, static_cast<uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

// A chunk: its id, its size field (the body's length unless told) and its body.
inline std::string Chunk(const std::string& id, const std::string& body, int64_t size = -1)
{
    std::string out = id;
    Put32(out, static_cast<uint32_t>(size < 0 ? body.size() : size));
    return out + body;
}

// The 16 bytes of a "fmt " body.
inline std::string FormatBody(uint16_t tag, uint16_t channels, uint32_t rate)
{
    std::string out;
    Put16(out, tag);
    Put16(out, channels);
    Put32(out, rate);
    Put32(out, rate * channels * 2);
    Put16(out, static_cast<uint16_t>(channels * 2));
    Put16(out, 16);
    return out;
}

// 16-bit samples of a sine tone, interleaved over the channels.
inline std::string ToneSamples(double seconds, uint16_t channels, uint32_t rate, double hertz)
{
    std::string out;
    const size_t frames = static_cast<size_t>(seconds * rate);
    for (size_t i = 0; i < frames; ++i)
    {
        const double v = std::sin(2 * 3.14159265358979 * hertz * i / rate) * 12000;
        for (uint16_t c = 0; c < channels; ++c)
            Put16(out, static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
    return out;
}

inline std::string Riff(const std::string& type, const std::string& chunks)
{
    return Chunk("RIFF", type + chunks);
}

inline std::string Wave(double seconds, uint16_t channels = 1, uint32_t rate = 22050,
                        double hertz = 440)
{
    return Riff("WAVE", Chunk("fmt ", FormatBody(1, channels, rate)) +
                            Chunk("data", ToneSamples(seconds, channels, rate, hertz)));
}

// Vorbis at the rate and channels given, of a sine tone.
inline std::string Ogg(double seconds, int channels = 2, long rate = 44100, double hertz = 440)
{
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, channels, rate, 0.3f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1234);

    std::string out;
    ogg_page page;
    auto writePage = [&out, &page]()
    {
        out.append(reinterpret_cast<const char*>(page.header), page.header_len);
        out.append(reinterpret_cast<const char*>(page.body), page.body_len);
    };
    ogg_packet header, commentPacket, codePacket;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codePacket);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codePacket);
    while (ogg_stream_flush(&stream, &page) != 0)
        writePage();

    auto drain = [&]()
    {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    writePage();
            }
        }
    };
    const long frames = static_cast<long>(seconds * rate);
    for (long done = 0; done < frames; done += 1024)
    {
        const long count = std::min(1024L, frames - done);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        for (long i = 0; i < count; ++i)
        {
            const float v = static_cast<float>(
                std::sin(2 * 3.14159265358979 * hertz * (done + i) / rate) * 0.4);
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = v;
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        drain();
    }
    // The end of the stream.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0)
        writePage();
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// A window for the device's cooperative level.
inline HWND SoundWindow()
{
    static HWND window = CreateWindowExA(0, "STATIC", "sound tests", WS_POPUP, 0, 0, 16, 16,
                                         nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    return window;
}

// The device of the test program, made when a test first needs it; false without one.
inline bool EnsureSoundDevice()
{
    if (g_pDS && g_pDSListener)
        return true;
    return SUCCEEDED(InitDirectSound(SoundWindow()));
}
} // namespace ToneFiles
