// The sound readers: a damaged RIFF/WAVE or OGG Vorbis file read to its end by its decoder, then
// loaded as a scene sound into a static buffer of the null sound device when there is one.
#include "FuzzReaderFiles.h"

#include "D3DApplication/SoundDevice.h"
#include "D3DApplication/SoundObject.h"
#include "D3DApplication/SoundRead.h"

#include <memory>

namespace
{
// More reads than any seed needs: a reader that never reports its end is cut off here.
const int kMaxReads = 4000;

bool HasSoundDevice()
{
    static const bool made = SUCCEEDED(InitDirectSound(GetDesktopWindow()));
    return made;
}

void ReadToEnd(CSoundRead& reader, const std::string& path)
{
    if (FAILED(reader.Open(0, path)))
        return;
    reader.GetFormat();
    reader.GetSize();
    std::vector<BYTE> buffer(100000);
    UINT read = 0;
    for (int i = 0; i < kMaxReads; ++i)
    {
        if (FAILED(reader.Read(100000, buffer.data(), &read)) || read == 0)
            break;
        reader.GetRemainingSamples();
    }
    reader.Reset();
    reader.Read(4096, buffer.data(), &read);
    reader.Close();
}

void LoadSound(const std::string& path, int kind)
{
    if (!HasSoundDevice())
        return;
    SoundObject sound;
    if (FAILED(sound.Create(path, kind, kind == 0, true)))
        return;
    sound.SetVolume(50);
    sound.PlayBuffer(false);
    sound.SetCurrentPosition(sound.m_fDuration / 2);
    sound.Stop();
}

void ReadWave(Fuzz::FuzzContext& context, const std::vector<uint8_t>& input)
{
    const std::string path = Fuzz::WriteScratchFile(context, "Fuzz.wav", input);
    CWaveSoundRead reader;
    ReadToEnd(reader, path);
    LoadSound(path, 0);
}

void ReadOgg(Fuzz::FuzzContext& context, const std::vector<uint8_t>& input)
{
    const std::string path = Fuzz::WriteScratchFile(context, "Fuzz.ogg", input);
    COggSoundRead reader;
    ReadToEnd(reader, path);
    reader.GetTimeTotal();
    LoadSound(path, 1);
}
} // namespace

static const bool registeredWave = Fuzz::RegisterTarget(
    {"wave-sounds", {"tests/Fuzz/seeds/wave-sounds"}, "*.wav", Fuzz::InputKind::Binary, ReadWave});
static const bool registeredOgg = Fuzz::RegisterTarget(
    {"ogg-sounds", {"tests/Fuzz/seeds/ogg-sounds"}, "*.ogg", Fuzz::InputKind::Binary, ReadOgg});
