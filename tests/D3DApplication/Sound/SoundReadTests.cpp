// The two decoders: malformed RIFF files with their messages, the OGG read rule that the
// loading-step count stands on, truncated and corrupt files, and the shipped sounds' steps.
#include "D3DApplication/SoundObject.h"
#include "D3DApplication/SoundRead.h"
#include "Support/LogCapture.h"
#include "Support/TempDirectory.h"
#include "ToneFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace ToneFiles;

namespace
{
// Counts the loading steps the sound gives while it is published.
class StepCounter : public SoundObject::CLoadingProgressHandler
{
public:
    // The handler is one static slot, filled for the life of this object. The destructor empties
    // it so that no later load calls a counter that is gone; it does not bring back an earlier
    // handler, so counters must not be nested.
    StepCounter() { SoundObject::SetProgressHandler(this); }
    ~StepCounter() override { SoundObject::SetProgressHandler(nullptr); }
    void OnSoundLoadingStep() override { ++steps; }
    int steps = 0;
};
} // namespace

TEST(WaveSoundRead, MalformedFilesFailWithTheirMessage)
{
    // Format tag 1 is plain PCM, whose 16 bytes are complete in themselves. Tag 3 is not PCM, so
    // the reader goes on to look for a size word and the extra bytes it announces.
    std::string pcm = FormatBody(1, 1, 22050);
    std::string fmt3 = FormatBody(3, 1, 22050);
    std::string extraWord;
    Put16(extraWord, 8);
    const std::string data = Chunk("data", ToneSamples(0.1, 1, 22050, 440));
    // The cases follow the order in which the reader gets through the file. "fmt past the end"
    // announces 16 bytes and holds 10. "missing extra bytes" announces 26, which is 16 for the
    // format, 2 for the size word and 8 extra, but only 2 of those 8 are there.
    const struct
    {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"not RIFF", Chunk("RIFX", "WAVE" + Chunk("fmt ", pcm) + data),
         "  ReadMMIO error: not RIFF/WAVE format\n"},
        {"not WAVE", Riff("AVI ", Chunk("fmt ", pcm) + data),
         "  ReadMMIO error: not RIFF/WAVE format\n"},
        {"no fmt", Riff("WAVE", data),
         "  ReadMMIO error: mmioDescend (MMIO_FINDCHUNK) returned 109\n"},
        {"short fmt", Riff("WAVE", Chunk("fmt ", pcm.substr(0, 14)) + data),
         "  ReadMMIO error: ckIn.cksize < size of PCMWAVEFORMAT\n"},
        {"fmt past the end", Riff("WAVE", Chunk("fmt ", pcm.substr(0, 10), 16)),
         "  ReadMMIO error: mmioRead returned != size of PCMWAVEFORMAT\n"},
        {"no extra size", Riff("WAVE", Chunk("fmt ", fmt3)),
         "  ReadMMIO error: mmioRead returned != size of WORD\n"},
        {"missing extra bytes", Riff("WAVE", Chunk("fmt ", fmt3 + extraWord + "ab", 26)),
         "  ReadMMIO error: mmioRead returned != size of cbExtraBytes\n"},
        {"empty", "", "  ReadMMIO error: mmioDescend returned 109\n"},
    };
    TempDirectory folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = folder.Write(std::string(c.what) + ".wav", c.bytes);
        LogCapture log;
        CWaveSoundRead reader;
        EXPECT_EQ(E_FAIL, reader.Open(0, path));
        // The whole captured text is compared, so a failure must log exactly one message and
        // nothing before or after it.
        EXPECT_EQ(c.message, log.Take());
    }
}

TEST(WaveSoundRead, ReadsTheDataChunkAndStartsAgainOnReset)
{
    TempDirectory folder;
    // Half a second of 16-bit stereo is 11025 * 4 = 44100 bytes.
    const std::string samples = ToneSamples(0.5, 2, 22050, 300);
    // A chunk before the format and one between format and data are passed over.
    const std::string bytes =
        Riff("WAVE", Chunk("LIST", "abcd") + Chunk("fmt ", FormatBody(1, 2, 22050)) +
                         Chunk("fact", "wxyz") + Chunk("data", samples));
    CWaveSoundRead reader;
    ASSERT_EQ(S_OK, reader.Open(0, folder.Write("tone.wav", bytes)));
    EXPECT_EQ(samples.size(), reader.GetSize());
    EXPECT_EQ(2, reader.GetFormat()->nChannels);
    // The 16-byte format chunk has no extra size field, so the reader must set it to 0 itself.
    EXPECT_EQ(0, reader.GetFormat()->cbSize);
    // The spare 100 bytes do not cover the 100000 requested below. That read is within bounds only
    // because the reader limits it to what the data chunk still holds.
    std::string got(samples.size() + 100, '\0');
    UINT read = 0;
    ASSERT_EQ(S_OK, reader.Read(1000, reinterpret_cast<BYTE*>(&got[0]), &read));
    EXPECT_EQ(1000u, read);
    // For a wave, GetSize counts down to the bytes still unread: 44100 - 1000 = 43100. Reset
    // brings back the full count along with the position.
    EXPECT_EQ(samples.size() - 1000, reader.GetSize());
    ASSERT_EQ(S_OK, reader.Reset());
    ASSERT_EQ(S_OK, reader.Read(100000, reinterpret_cast<BYTE*>(&got[0]), &read));
    ASSERT_EQ(samples.size(), read);
    EXPECT_EQ(samples, got.substr(0, read));
}

TEST(WaveSoundRead, TruncatedDataFailsTheRead)
{
    TempDirectory folder;
    // The chunk announces 20000 bytes but holds 4410. Open only looks at the headers and succeeds,
    // and GetSize repeats the announced number, so the lack shows first in Read.
    const std::string bytes =
        Riff("WAVE", Chunk("fmt ", FormatBody(1, 1, 22050)) +
                         Chunk("data", ToneSamples(0.1, 1, 22050, 440), 20000));
    CWaveSoundRead reader;
    ASSERT_EQ(S_OK, reader.Open(0, folder.Write("short.wav", bytes)));
    EXPECT_EQ(20000u, reader.GetSize());
    std::vector<BYTE> buffer(20000);
    LogCapture log;
    UINT read = 0;
    EXPECT_EQ(E_FAIL, reader.Read(20000, buffer.data(), &read));
    EXPECT_NE(std::string::npos, log.Take().find("  WaveReadFile error: "));
}

TEST(OggSoundRead, ARequestIsFilledToAboutHalf)
{
    TempDirectory folder;
    COggSoundRead reader;
    ASSERT_EQ(S_OK, reader.Open(0, folder.Write("tone.ogg", Ogg(3.0))));
    const WAVEFORMATEX& format = *reader.GetFormat();
    EXPECT_EQ(WAVE_FORMAT_PCM, format.wFormatTag);
    EXPECT_EQ(2, format.nChannels);
    EXPECT_EQ(44100u, format.nSamplesPerSec);
    // Two channels of 2 bytes make a block of 4, and 44100 blocks a second make 176400 bytes.
    EXPECT_EQ(4, format.nBlockAlign);
    EXPECT_EQ(176400u, format.nAvgBytesPerSec);
    EXPECT_EQ(3u * 44100 * 4, reader.GetSize());
    EXPECT_NEAR(3.0, reader.GetTimeTotal(), 1e-6);

    std::vector<BYTE> buffer(100000);
    UINT first = 0, read = 0;
    // The stream's first packets are short; then thirteen calls of 4096 bytes fill a request,
    // since the loop stops once half of it has come.
    ASSERT_EQ(S_OK, reader.Read(100000, buffer.data(), &first));
    EXPECT_GE(first, 50000u);
    EXPECT_LT(first, 54096u);
    ASSERT_EQ(S_OK, reader.Read(100000, buffer.data(), &read));
    // Twelve calls bring 49152 bytes, still short of half the request, so a thirteenth is made: 13
    // * 4096 = 53248.
    EXPECT_EQ(53248u, read);
    const UINT done = first + read;
    // Remaining samples are counted per channel, so the bytes read are divided by the 4 of a whole
    // block.
    EXPECT_EQ(static_cast<LONG>(3 * 44100 - done / 4), reader.GetRemainingSamples());
    EXPECT_NEAR(done / 176400.0, reader.GetTimeTell(), 1e-6);
    ASSERT_EQ(S_OK, reader.Reset());
    EXPECT_EQ(static_cast<LONG>(3 * 44100), reader.GetRemainingSamples());
}

TEST(OggSoundRead, ReadsAllItAnnouncesAndNoMore)
{
    TempDirectory folder;
    COggSoundRead reader;
    ASSERT_EQ(S_OK, reader.Open(0, folder.Write("mono.ogg", Ogg(1.3, 1, 22050))));
    std::vector<BYTE> buffer(100000);
    UINT total = 0, read = 0;
    // The end of the stream is a successful read of 0 bytes, not an error, so the loop stops on
    // the count alone.
    do
    {
        ASSERT_EQ(S_OK, reader.Read(100000, buffer.data(), &read));
        total += read;
    } while (read > 0);
    // Unlike the wave reader, this one keeps reporting the full size after reading, so it can be
    // compared with the total here.
    EXPECT_EQ(reader.GetSize(), total);
    EXPECT_EQ(0, reader.GetRemainingSamples());
}

TEST(OggSoundRead, BadSourcesFailWithTheirMessage)
{
    TempDirectory folder;
    // The change begins with byte 0, which belongs to the mark that opens every Ogg page, so the
    // file is no longer recognised.
    std::string corrupt = Ogg(0.5);
    for (size_t i = 0; i < corrupt.size(); i += 7)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    const struct
    {
        const char* what;
        std::string name;
        const char* message;
    } cases[] = {
        {"no file", folder.Path() + "\\missing.ogg",
         "  CCOggSoundRead::Open error: fopen call failed\n"},
        {"empty name", "", "  CCOggSoundRead::Open error: fopen call failed\n"},
        {"a wave file", folder.Write("tone.wav", Wave(0.2)),
         "  CCOggSoundRead::Open error: ov_open returned -132\n"},
        {"corrupt", folder.Write("corrupt.ogg", corrupt),
         "  CCOggSoundRead::Open error: ov_open returned -132\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        COggSoundRead reader;
        EXPECT_EQ(E_FAIL, reader.Open(0, c.name));
        EXPECT_EQ(c.message, log.Take());
        // The count starts at 1 to show that a Read after a failed Open sets it to 0 as well as
        // failing.
        UINT read = 1;
        BYTE byte = 0;
        EXPECT_EQ(E_FAIL, reader.Read(1, &byte, &read));
        EXPECT_EQ(0u, read);
    }
}

// Every request of 100000 bytes is one loading step and brings between half of it and one
// 4096-byte call more: the city's loading total counts on that.
TEST(OggSoundRead, ShippedSoundsLoadInStepsOfAboutHalfARequest)
{
    if (!ToneFiles::EnsureSoundDevice())
        GTEST_SKIP() << "no sound device";
    const std::string folder = std::string("Z:") + COPPERGLEN_SOURCE_DIR + "\\resources\\sounds\\";
    WIN32_FIND_DATAA found = {};
    HANDLE search = FindFirstFileA((folder + "*.ogg").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "no shipped sounds yet";
    do
    {
        const std::string path = folder + found.cFileName;
        SCOPED_TRACE(path);
        COggSoundRead reader;
        ASSERT_EQ(S_OK, reader.Open(0, path));
        // The size is held as a double so that the divisions below keep their fraction for ceil.
        // The reader is closed before the sound opens the same file.
        const double size = reader.GetSize();
        reader.Close();
        // The counter is registered before Create, where the steps are given, and being declared
        // first it is destroyed after the sound.
        StepCounter counter;
        SoundObject sound;
        ASSERT_EQ(S_OK, sound.Create(path, 1, false, false));
        // The largest possible step gives the fewest steps and the smallest gives the most. For
        // 529200 bytes that is ceil(9.78) = 10 at least and ceil(10.58) = 11 at most.
        EXPECT_GE(counter.steps, static_cast<int>(std::ceil(size / (50000 + 4096))));
        EXPECT_LE(counter.steps, static_cast<int>(std::ceil(size / 50000)));
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

namespace
{
// Everything the reader decodes, a request at a time.
std::string ReadAll(CSoundRead& reader)
{
    // A failed read ends the loop just as the end of the stream does, and what came before it is
    // returned. Callers must compare the length to notice a broken file.
    std::string out;
    std::vector<BYTE> buffer(100000);
    UINT read = 0;
    while (SUCCEEDED(reader.Read(100000, buffer.data(), &read)) && read > 0)
        out.append(reinterpret_cast<const char*>(buffer.data()), read);
    return out;
}

std::string SeedPath(const char* relative)
{
    return std::string("Z:") + COPPERGLEN_SOURCE_DIR + "\\tests\\Fuzz\\seeds\\" + relative;
}
} // namespace

// The shipped sounds are the program's resources, decoded from memory: the same samples as the
// file, from the start again after a reset.
TEST(SoundRead, ResourcesAreFoundByNameOrNumberAndDecodeAsTheirFile)
{
    // With id 0 the resource is found by its name, otherwise by its number. The file in each row
    // is the one whose samples the resource must match.
    const struct
    {
        bool wave;
        WORD id;
        const char* name;
        const char* file;
        WORD channels;
    } cases[] = {
        {false, 0, "tone_resource.ogg", "ogg-sounds\\mono.ogg", 1},
        {false, 7, "", "ogg-sounds\\stereo.ogg", 2},
        {true, 0, "TONE_RESOURCE.WAV", "wave-sounds\\mono.wav", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::unique_ptr<CSoundRead> resource, file;
        if (c.wave)
        {
            resource.reset(new CWaveSoundRead);
            file.reset(new CWaveSoundRead);
        }
        else
        {
            resource.reset(new COggSoundRead);
            file.reset(new COggSoundRead);
        }
        ASSERT_EQ(S_OK, resource->Open(c.id, c.name));
        ASSERT_EQ(S_OK, file->Open(0, SeedPath(c.file)));
        EXPECT_EQ(c.channels, resource->GetFormat()->nChannels);
        // The size is taken before anything is read, since a wave reader's GetSize falls with each
        // read.
        const DWORD size = resource->GetSize();
        EXPECT_EQ(file->GetSize(), size);
        const std::string samples = ReadAll(*resource);
        EXPECT_EQ(size, samples.size());
        EXPECT_EQ(ReadAll(*file), samples);
        // The reset comes after the stream was read to its end, so it also shows that a finished
        // reader can start again.
        ASSERT_EQ(S_OK, resource->Reset());
        EXPECT_EQ(samples, ReadAll(*resource));
        resource->Close();
    }
}
