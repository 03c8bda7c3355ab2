// The city's music and volumes: the engine a playlist entry asks for, the tracks a playlist text
// gives, and the volumes each frame sets over the fade-in and after it.
#include "city/CopperGlen.h"
#include "city/PlaylistTracks.h"

#include "D3DApplication/MusicPlayer.h"
#include "Support/TempDirectory.h"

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
        m_Splash.SetLevel(fade);
        ApplyVolumes(t);
    }

    std::vector<std::pair<int, bool>> soundsVolumes;
    using CopperGlen::m_bMusicReady;
    using CopperGlen::m_bSoundsReady;
    using CopperGlen::m_pMusicPlayer;
};
} // namespace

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

    const float fade = static_cast<float>(std::sin(1.5 / 3 * 1.5707963267948966));
    city.Frame(1.5, fade);
    EXPECT_EQ(35, city.m_pMusicPlayer->GetTargetVolume());
    city.Frame(2.25, 0.9999f);
    EXPECT_EQ(49, city.m_pMusicPlayer->GetTargetVolume());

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

    city.Frame(3, 0.2f);
    city.Frame(4, 0.0f);

    EXPECT_EQ(35, city.m_pMusicPlayer->GetTargetVolume());
    const std::vector<std::pair<int, bool>> expected = {{100, false}, {100, false}};
    EXPECT_EQ(expected, city.soundsVolumes);
}

TEST(CityVolumesTest, WithoutMusicReadyNoVolumeIsStoredAndWithoutSoundsNoneIsSet)
{
    VolumeCity city;
    city.m_bSoundsReady = false;
    city.m_bMusicReady = false;
    city.m_pMusicPlayer->SetTargetVolume(77);

    city.Frame(1.5, 0.7f);

    EXPECT_EQ(77, city.m_pMusicPlayer->GetTargetVolume());
    EXPECT_TRUE(city.soundsVolumes.empty());
}
