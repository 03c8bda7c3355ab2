// Music benchmark: the main thread's cost a frame of the music player's update and the scene
// sounds' position update (every sound placed at its object, then the listener), with an OGG
// track streaming on its feeder thread and 20 sounds following moving objects.
#include "BenchClock.h"
#include "D3DApplication/MusicPlayer.h"
#include "D3DApplication/Sound/ToneFiles.h"
#include "D3DApplication/SoundDevice.h"
#include "D3DApplication/SoundObject.h"
#include "Scene/Object.h"

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
const int kSounds = 20;
const int kFrames = 500;
// Compared with the mean cost, not with a percentile, so a few slow frames alone need not miss it.
const double kTargetMs = 0.1;

std::string TempPath(const std::string& name)
{
    char directory[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, directory);
    return std::string(directory) + name;
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // A short write counts as failure. Buffered bytes may reach the disk only in fclose, so its
    // result counts too; it stands first in the return so that the file is closed even after a
    // short write.
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

double Percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const size_t rank = static_cast<size_t>(share * (values.size() - 1));
    return values[rank];
}
} // namespace

int main()
{
    if (!ToneFiles::EnsureSoundDevice())
    {
        printf("MusicBench: no sound device\n");
        return 1;
    }
    const std::string music = TempPath("copperglen_bench_music.ogg");
    const std::string sound = TempPath("copperglen_bench_sound.wav");
    if (!WriteBytes(music, ToneFiles::Ogg(30.0)) || !WriteBytes(sound, ToneFiles::Wave(0.5)))
    {
        printf("MusicBench: cannot write the tone files\n");
        return 1;
    }
    auto* player = new CMusicPlayer;
    if (!player->AddTrack(music, CMusicPlayer::kOggTrack))
    {
        printf("MusicBench: the OGG track does not open\n");
        return 1;
    }
    player->SetTargetVolume(50);
    player->Play(true, false);

    // Owns the objects that the sounds point to by raw pointer, so it has to outlive every sound.
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<SoundObject*> sounds;
    for (int i = 0; i < kSounds; ++i)
    {
        objects.emplace_back(new Object("Dummy_sound_" + std::to_string(i)));
        auto* attached = new SoundObject;
        if (FAILED(attached->Create(sound, 0, true, false)))
            printf("MusicBench: sound %d does not open\n", i);
        attached->m_pAttachedObject = objects.back().get();
        attached->PlayBuffer(true);
        sounds.push_back(attached);
    }

    std::vector<double> costs;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        for (size_t i = 0; i < objects.size(); ++i)
        {
            // Moved before the clock starts. x climbs from 0 to 9.9 and jumps back every 100
            // frames, so frame 250 gives 5.0; z keeps the sounds one unit apart.
            objects[i]->world._41 = static_cast<float>(frame % 100) * 0.1f;
            objects[i]->world._43 = static_cast<float>(i);
        }
        const double start = BenchNowMs();
        player->Update();
        SoundObject::UpdateAll();
        if (g_pDSListener)
            g_pDSListener->SetAllParameters(&g_DSListenerParams, DS3D_IMMEDIATE);
        costs.push_back(BenchNowMs() - start);
        // Outside the timed span. At 10 ms a frame the 500 frames last about 5 seconds, which
        // leaves the feeder thread time to work.
        Sleep(10);
    }
    // Read once after the last frame, while the player still exists.
    const bool streaming = player->GetPlayingTrack() && player->GetPlayingTrack()->IsPlaying();
    double total = 0;
    for (double cost : costs)
        total += cost;
    const double mean = total / costs.size();
    printf("MusicBench: music streaming %s, %d attached sounds, %d frames\n",
           streaming ? "yes" : "NO", kSounds, kFrames);
    printf("MusicBench: main-thread cost a frame: mean %.4f ms, median %.4f ms, 99th percentile "
           "%.4f ms, max %.4f ms (target under %.1f ms)\n",
           mean, Percentile(costs, 0.5), Percentile(costs, 0.99),
           *std::max_element(costs.begin(), costs.end()), kTargetMs);
    printf("MusicBench: %s\n", mean < kTargetMs ? "within target" : "OVER TARGET");

    // Sounds go first, while their objects and the device still exist, then the player, then
    // DirectSound. The files come last, since Windows may refuse to delete one that is still open.
    for (SoundObject* attached : sounds)
        DeleteSoundObject(attached);
    delete player;
    ReleaseDirectSound();
    DeleteFileA(music.c_str());
    DeleteFileA(sound.c_str());
    return 0;
}
