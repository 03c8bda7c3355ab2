// Scene-sound benchmark: every shipped scene sound (the OGG files of resources/sounds but the
// music) loaded as the scene loads it, into static buffers of the sound device, against plain
// vorbisfile decoding of the same files into memory; the best of a few runs of each.
#include "BenchClock.h"
#include "D3DApplication/SoundDevice.h"
#include "D3DApplication/SoundObject.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include <vorbis/vorbisfile.h>

namespace
{
const int kRuns = 5;
const double kTargetRatio = 1.5;
// Compared without regard to case, so the music is left out however the folder spells its name.
const char* const kMusic = "Copper_Glen.ogg";

// Full paths of the sounds to measure. The list is empty when the search matches nothing, which
// main reports as no verdict.
std::vector<std::string> SceneSoundFiles()
{
    // The source directory follows the drive letter directly, so it has to be an absolute path
    // without a drive of its own.
    const std::string folder = std::string("Z:") + COPPERGLEN_SOURCE_DIR + "\\resources\\sounds\\";
    std::vector<std::string> files;
    WIN32_FIND_DATAA found = {};
    HANDLE search = FindFirstFileA((folder + "*.ogg").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return files;
    // FindFirstFileA has already delivered the first match, so the body runs once before the next
    // one is asked for.
    do
    {
        if (_stricmp(found.cFileName, kMusic) != 0)
            files.push_back(folder + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // The search promises no order; sorting makes every run take the files in the same sequence.
    std::sort(files.begin(), files.end());
    return files;
}

// The decoded bytes of the file, or 0 when it does not decode.
size_t DecodePlain(const std::string& path, std::vector<char>& pcm)
{
    OggVorbis_File vorbis;
    if (ov_fopen(path.c_str(), &vorbis) != 0)
        return 0;
    const vorbis_info* info = ov_info(&vorbis, -1);
    // ov_pcm_total counts samples per channel, and each takes 2 bytes: one second of 44,100 Hz
    // stereo needs 44100 * 2 * 2 = 176,400 bytes. The 4,096 spare bytes leave room for the read
    // that reports the end of the file.
    pcm.resize(static_cast<size_t>(ov_pcm_total(&vorbis, -1)) * 2 * info->channels + 4096);
    size_t done = 0;
    int bitstream = 0;
    for (;;)
    {
        const size_t room = std::min<size_t>(4096, pcm.size() - done);
        // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. With no room left
        // the read is skipped, so pcm is not indexed past its end.
        const long got =
            room ? ov_read(&vorbis, &pcm[done], static_cast<int>(room), 0, 2, 1, &bitstream) : 0;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    // Also closes the file that ov_fopen opened.
    ov_clear(&vorbis);
    return done;
}

// One buffer serves all files, so memory is allocated again only for a file larger than those
// before it. The byte count restarts here and covers a single run.
double PlainRun(const std::vector<std::string>& files, size_t* bytes)
{
    std::vector<char> pcm;
    *bytes = 0;
    const double start = BenchNowMs();
    for (const std::string& path : files)
        *bytes += DecodePlain(path, pcm);
    return BenchNowMs() - start;
}

double SceneRun(const std::vector<std::string>& files, int* loaded)
{
    // The sounds are kept until the clock has stopped: they are all loaded at once, and deleting
    // them is not timed.
    std::vector<SoundObject*> sounds;
    *loaded = 0;
    const double start = BenchNowMs();
    for (const std::string& path : files)
    {
        auto* sound = new SoundObject;
        // Positioned sounds as the city makes them; the stereo rain has no 3D control.
        const bool mono = path.find("_mono") != std::string::npos;
        if (SUCCEEDED(sound->Create(path, 1, mono, false)))
            ++*loaded;
        // A sound whose Create failed is kept too, so that it is deleted with the others.
        sounds.push_back(sound);
    }
    const double ms = BenchNowMs() - start;
    for (SoundObject* sound : sounds)
        DeleteSoundObject(sound);
    return ms;
}
} // namespace

int main()
{
    const std::vector<std::string> files = SceneSoundFiles();
    if (files.empty())
    {
        printf("SceneSoundBench: no scene sounds in resources/sounds: no verdict\n");
        return 0;
    }
    // The window is never shown; it only gives InitDirectSound a handle.
    HWND window = CreateWindowExA(0, "STATIC", "SceneSoundBench", WS_POPUP, 0, 0, 16, 16, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    if (FAILED(InitDirectSound(window)))
    {
        printf("SceneSoundBench: no sound device: no verdict\n");
        return 0;
    }
    double plainMs = 1e300, sceneMs = 1e300;
    size_t bytes = 0;
    int loaded = 0;
    for (int run = 0; run < kRuns; ++run)
    {
        // Both ways are timed in turn within each run, so a slow spell of the machine is less
        // likely to fall on one of them alone.
        plainMs = std::min(plainMs, PlainRun(files, &bytes));
        sceneMs = std::min(sceneMs, SceneRun(files, &loaded));
    }
    printf("SceneSoundBench: %zu scene sounds, %.1f MB of PCM; %d loaded as scene sounds\n",
           files.size(), bytes / 1e6, loaded);
    printf("  plain vorbisfile decoding: best %.2f ms of %d runs\n", plainMs, kRuns);
    printf("  SoundObject::Create into static buffers: best %.2f ms of %d runs\n", sceneMs, kRuns);
    const double ratio = sceneMs / plainMs;
    // Sounds that failed to load would make the scene's time too short and the ratio too good, so
    // no verdict is given.
    if (loaded != static_cast<int>(files.size()))
    {
        printf("  ratio scene/plain: %.2f; target: ratio < %.1f: no verdict, not every sound "
               "loaded\n",
               ratio, kTargetRatio);
        ReleaseDirectSound();
        return 0;
    }
    printf("  ratio scene/plain: %.2f; target: ratio < %.1f: %s\n", ratio, kTargetRatio,
           ratio < kTargetRatio ? "PASS" : "MISS");
    ReleaseDirectSound();
    return 0;
}
