// The city's music and volumes: the engine a playlist entry asks for, the tracks a playlist text
// gives, and the volumes each frame sets over the fade-in and after it.
#include "city/CopperGlen.h"
#include "city/PlaylistTracks.h"

#include "D3DApplication/D3DApplicationTestAccess.h"
#include "D3DApplication/MusicPlayer.h"
#include "D3DApplication/SoundDevice.h"
#include "Support/TempDirectory.h"
#include "Support/TestDevice.h"
#include "Utils/Utils.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The city without a device or a scene: the frame's volume step alone, with the calls to the
// application's sounds-volume operation recorded.
class VolumeCity : public CopperGlen
{
public:
    // The ready flags are set by hand because these tests do not call InitSounds, and the volume
    // step skips the music or the sounds while their flag is off. The two percentages differ, so a
    // result shows which setting it came from.
    VolumeCity() : CopperGlen("")
    {
        SetIntDefault("SoundsVolumePercentage", 80);
        SetIntDefault("MusicVolumePercentage", 50);
        m_bSoundsReady = true;
        m_bMusicReady = true;
        m_pMusicPlayer = new CMusicPlayer;
    }
    ~VolumeCity() override { ReleaseSounds(); }

    void SetSoundsVolume(int percent, bool positionedOnly) override
    {
        soundsVolumes.emplace_back(percent, positionedOnly);
    }
    // A frame at scene time t with the picture at the fade level.
    void Frame(double t, float fade)
    {
        // The level has to be in place first: the volume step reads it for the music and for the
        // selector's fades.
        m_Splash.SetLevel(fade);
        ApplyVolumes(t);
    }

    // A scene sound without a buffer: it keeps the volume it is given.
    SoundObject* AddSound()
    {
        m_SceneSounds.push_back(new SoundObject);
        return m_SceneSounds.back();
    }

    std::vector<std::pair<int, bool>> soundsVolumes;
    using CopperGlen::m_bMusicReady;
    using CopperGlen::m_bSoundsReady;
    using CopperGlen::m_pMusicPlayer;
    using CopperGlen::m_pRainSound;
};

// The city's sound set-up on the test program's window, under a settings key of its own: the
// base opens the device for the music alone, the scene sounds being switched off.
class MusicCity : public CopperGlen
{
public:
    MusicCity() : CopperGlen("")
    {
        // The pointer width in bits ends the title, so 32-bit and 64-bit builds of the tests get
        // different titles.
        m_strTitle = "CopperGlenTests Playlist " + std::to_string(sizeof(void*) * 8);
        D3DApplicationTestAccess::SetWindow(*this, TestDevice::Get().Window());
        SetIntDefault("DisableSound", 1);
        SetIntDefault("DisableMusic", 0);
    }
    ~MusicCity() override
    {
        ReleaseSounds();
        ReleaseDirectSound();
        // The view flag matches the one SetPlayList writes with; otherwise a 32-bit process on
        // 64-bit Windows would look for the key elsewhere. The result is ignored, so a test that
        // stored no value still ends quietly.
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, GetSettingsKey().c_str(),
                        IsWow64() ? KEY_WOW64_64KEY : 0, 0);
    }
    // Has to be called before InitSounds, which turns the stored text into tracks.
    void SetPlayList(const std::string& text)
    {
        RegWriteString(HKEY_LOCAL_MACHINE, GetSettingsKey().c_str(), "PlayList", text, IsWow64());
    }

    void Frame(double t)
    {
        m_Splash.SetLevel(0);
        ApplyVolumes(t);
    }

    using CopperGlen::m_bMusicReady;
    using CopperGlen::m_pMusicPlayer;
};

// A short mono 16-bit PCM file of a 440 Hz tone.
std::string ToneWave()
{
    const uint32_t rate = 22050, samples = rate / 5;
    std::string data;
    for (uint32_t i = 0; i < samples; ++i)
    {
        const int16_t v = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * i / rate));
        data.append(reinterpret_cast<const char*>(&v), 2);
    }
    // Takes the low bytes of a little-endian value, the byte order RIFF fields use: word(16, 2)
    // gives 10 00 in hex.
    auto word = [](uint32_t v, int bytes)
    { return std::string(reinterpret_cast<char*>(&v), bytes); };
    // The RIFF size leaves out its own 8-byte header. WAVE takes 4 bytes, the format chunk 24 and
    // the data header 8, which makes 36; the 4410 samples add 8820, so the field holds 8856.
    return "RIFF" + word(36 + static_cast<uint32_t>(data.size()), 4) + "WAVEfmt " + word(16, 4) +
           word(1, 2) + word(1, 2) + word(rate, 4) + word(rate * 2, 4) + word(2, 2) + word(16, 2) +
           "data" + word(static_cast<uint32_t>(data.size()), 4) + data;
}
} // namespace

// The last three characters decide and no dot is required, so "ogg" alone counts. "og" and the
// empty entry are shorter than the ending and must still give an answer.
TEST(PlaylistTrackKindTest, OnlyALowerCaseOggEndingStreamsAsOgg)
{
    const struct
    {
        const char* entry;
        int kind;
    } cases[] = {
        {"C:\\music\\a.ogg", CMusicPlayer::kOggTrack},
        {"ogg", CMusicPlayer::kOggTrack},
        {"C:\\music\\a.OGG", CMusicPlayer::kOtherTrack},
        {"C:\\music\\a.Ogg", CMusicPlayer::kOtherTrack},
        {"C:\\music\\a.mp3", CMusicPlayer::kOtherTrack},
        {"C:\\music\\list.m3u", CMusicPlayer::kOtherTrack},
        {"og", CMusicPlayer::kOtherTrack},
        {"", CMusicPlayer::kOtherTrack},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.kind, PlaylistTrackKind(c.entry)) << c.entry;
}

// Both files hold the same single letter, so the kind can come only from the name. The final line
// break must not yield a third track.
TEST(PlaylistTracksTest, AnOggAndAnMp3BetweenACommentAndAnEmptyLineGiveTwoTracksInOrder)
{
    TempDirectory scratch;
    const std::string ogg = scratch.Write("first.ogg", "x");
    const std::string mp3 = scratch.Write("second.mp3", "x");

    const std::vector<PlaylistTrack> tracks = PlaylistTracks(ogg + "\n#EXTM3U\n\n" + mp3 + "\n");

    ASSERT_EQ(2u, tracks.size());
    EXPECT_EQ(ogg, tracks[0].path);
    EXPECT_EQ(CMusicPlayer::kOggTrack, tracks[0].kind);
    EXPECT_EQ(mp3, tracks[1].path);
    EXPECT_EQ(CMusicPlayer::kOtherTrack, tracks[1].kind);
}

TEST(CityVolumesTest, OverTheFadeInTheSoundsRiseLinearlyAndTheMusicAlongThePicture)
{
    VolumeCity city;
    city.Frame(0, 0);
    // The first frame starts the music from silence.
    EXPECT_EQ(0, city.m_pMusicPlayer->GetTargetVolume());

    // Halfway through the 3 s fade-in the picture is at sin(pi / 4) = 0.7071, and 50 x 0.7071 =
    // 35.36 is stored as 35.
    const float fade = static_cast<float>(std::sin(1.5 / 3 * 1.5707963267948966));
    city.Frame(1.5, fade);
    EXPECT_EQ(35, city.m_pMusicPlayer->GetTargetVolume());
    // 50 x 0.9999 = 49.995 becomes 49: the volume is cut to a whole number, not rounded.
    city.Frame(2.25, 0.9999f);
    EXPECT_EQ(49, city.m_pMusicPlayer->GetTargetVolume());

    // The sounds follow time alone, in percent of 3 s: 0, then 1.5 / 3 = 50 and 2.25 / 3 = 75. The
    // setting of 80 does not enter into the recorded value.
    const std::vector<std::pair<int, bool>> expected = {{0, false}, {50, false}, {75, false}};
    EXPECT_EQ(expected, city.soundsVolumes);
}

TEST(CityVolumesTest, AfterTheFadeInTheMusicIsLeftAloneAndTheFreeCameraKeepsFullSounds)
{
    VolumeCity city;
    city.Frame(0, 0);
    city.Frame(1.5, 0.7f);
    city.soundsVolumes.clear();
    city.GetTuningControl().GetValueRef("CameraSelector.Enable") = 1;
    city.GetTuningControl().GetValueRef("ControlledCamera.Enable") = 1;

    // At exactly 3 s the fade-in is already over, so the low picture levels change neither the
    // music's 35, left from 50 x 0.7, nor the sounds' 100.
    city.Frame(3, 0.2f);
    city.Frame(4, 0.0f);

    EXPECT_EQ(35, city.m_pMusicPlayer->GetTargetVolume());
    const std::vector<std::pair<int, bool>> expected = {{100, false}, {100, false}};
    EXPECT_EQ(expected, city.soundsVolumes);
}

// With the selector on and the controlled camera off, the volumes go straight to the sounds and
// SetSoundsVolume is not called: 80 x 0.5 = 40 for the bell, the full 80 for the rain.
TEST(CityVolumesTest, AfterTheFadeInTheSelectorsFadesTakeEverySoundButTheRain)
{
    VolumeCity city;
    SoundObject* bell = city.AddSound();
    SoundObject* rain = city.AddSound();
    city.m_pRainSound = rain;
    city.GetTuningControl().GetValueRef("CameraSelector.Enable") = 1;

    city.Frame(3.5, 0.5f);

    EXPECT_EQ(40u, bell->m_uVolume);
    EXPECT_EQ(80u, rain->m_uVolume);
    EXPECT_TRUE(city.soundsVolumes.empty());
}

TEST(CityVolumesTest, WithoutMusicReadyNoVolumeIsStoredAndWithoutSoundsNoneIsSet)
{
    VolumeCity city;
    city.m_bSoundsReady = false;
    city.m_bMusicReady = false;
    // A value the step would not produce: were the music ready, this frame would store 50 x 0.7 =
    // 35.
    city.m_pMusicPlayer->SetTargetVolume(77);

    city.Frame(1.5, 0.7f);

    EXPECT_EQ(77, city.m_pMusicPlayer->GetTargetVolume());
    EXPECT_TRUE(city.soundsVolumes.empty());
}

TEST(CityMusicTest, ThePlaylistGivesItsPlayableEntriesInOrderEachToItsEngine)
{
    TempDirectory scratch;
    const std::string wave = scratch.Write("tone.wav", ToneWave());
    const std::string broken = scratch.Write("broken.ogg", "OggS not a stream");
    MusicCity city;
    city.SetIntDefault("UsePlaylist", 1);
    // A missing file, a file that is no Ogg stream, and the same tone twice. The first two are
    // dropped, and the repeated entry stays as two tracks.
    city.SetPlayList(scratch.Path() + "\\gone.ogg\n" + broken + "\n" + wave + "\n" + wave + "\n");

    city.InitSounds();

    ASSERT_TRUE(city.m_bMusicReady);
    ASSERT_EQ(2u, city.m_pMusicPlayer->GetTrackCount());
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(nullptr, city.m_pMusicPlayer->GetTrack(i)->m_pDirectShow) << i;
}

// Ready means that the set-up has run, not that there is something to play: an absent value leaves
// the player empty instead of bringing in other music.
TEST(CityMusicTest, WithThePlaylistOnAndNoValueThereIsNoMusicAtAll)
{
    MusicCity city;
    city.SetIntDefault("UsePlaylist", 1);

    city.InitSounds();

    ASSERT_TRUE(city.m_bMusicReady);
    EXPECT_EQ(0u, city.m_pMusicPlayer->GetTrackCount());
}

TEST(CityMusicTest, TheFirstFrameStartsThePlaylistOnceWithoutLooping)
{
    TempDirectory scratch;
    MusicCity city;
    city.SetIntDefault("UsePlaylist", 1);
    city.SetPlayList(scratch.Write("tone.wav", ToneWave()) + "\n");
    city.InitSounds();
    ASSERT_EQ(1u, city.m_pMusicPlayer->GetTrackCount());

    city.Frame(0.04);
    // A track played once is waited for to its end (state 9); a looped one is not.
    EXPECT_EQ(9, city.m_pMusicPlayer->GetState());
    EXPECT_EQ(0, city.m_pMusicPlayer->GetPlayingIndex());
    // A copy of the queue, so that a second start would show as a difference after the next frame.
    const auto queued = city.m_pMusicPlayer->GetCommands();
    city.Frame(0.08);
    EXPECT_EQ(queued, city.m_pMusicPlayer->GetCommands());
}
