// The sound device: the volume scale, the speaker sentences, the set-up that the settings
// switch and the distance factor from the scene's two metre markers.
#include "SoundTestApp.h"
#include "Support/LogCapture.h"

#include "Scene/Object.h"
#include "Scene/Scene.h"

#include <gtest/gtest.h>

// Checks the conversions between percent and DirectSound volume, the speaker descriptions, and how
// the device is opened, configured and released. The conversion and speaker tests are plain tables
// of input and expected output. The device tests look at process-wide globals such as g_pDS and
// g_DSListenerParams, so those that need a closed device call ReleaseDirectSound first. The set-up
// tests prepare settings or a scene on a new application and then call InitSounds, which reads
// them.
TEST(VolumeScale, PercentToDirectSoundFollowsFiveThousandPerDecade)
{
    // The volume is 5000 x log10(percent / 100): 50 gives -1505.15, kept as -1505, and 10 gives
    // -5000. Zero and negative percentages have no logarithm and take the minimum, -10000.
    const struct
    {
        int percent;
        LONG volume;
    } cases[] = {{0, -10000}, {1, -10000}, {10, -5000}, {50, -1505}, {100, 0}, {-5, -10000}};
    for (const auto& c : cases)
        EXPECT_EQ(c.volume, VolumeToDirectSound(c.percent)) << c.percent;
}

// The way back is 100 x 10^(volume / 5000), so -1505 gives 50.003 and thus 50. The minimum is the
// exception: the formula would give 1 for -10000, but it has to read as 0. The steps are narrowest
// near the top, where 99 percent still lies about 22 units below 100, so whole volumes keep
// neighbouring percentages apart.
TEST(VolumeScale, DirectSoundToPercentIsTheInverse)
{
    const struct
    {
        LONG volume;
        int percent;
    } cases[] = {{-10000, 0}, {-1505, 50}, {-5000, 10}, {0, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(c.percent, DirectSoundToVolume(c.volume)) << c.volume;
    // 1 shares -10000 with 0.
    for (int percent = 2; percent <= 100; ++percent)
        EXPECT_EQ(percent, DirectSoundToVolume(VolumeToDirectSound(percent))) << percent;
}

TEST(SpeakerConfig, EachConfigurationHasItsSentence)
{
    // Ends in a line break because the sentence about the arc may follow. An angle without a
    // sentence of its own, such as 15, or no angle at all, leaves just this text.
    const std::string stereo = "The audio is played through stereo speakers.\n";
    // DSSPEAKER_COMBINED keeps the arrangement in the low byte and puts the angle in the third
    // byte, so stereo (4) over 5 degrees is 0x00050004.
    const struct
    {
        DWORD config;
        std::string text;
    } cases[] = {
        {DSSPEAKER_DIRECTOUT,
         "The audio is passed through directly, without being configured for speakers."},
        {DSSPEAKER_HEADPHONE, "The audio is played through headphones."},
        {DSSPEAKER_MONO, "The audio is played through a single speaker."},
        {DSSPEAKER_QUAD, "The audio is played through quadraphonic speakers."},
        {DSSPEAKER_SURROUND, "The audio is played through surround speakers."},
        {DSSPEAKER_5POINT1, "The audio is played through a speaker arrangement of five surround "
                            "speakers with a subwoofer."},
        {DSSPEAKER_7POINT1, "The audio is played through a speaker arrangement of seven surround "
                            "speakers with a subwoofer."},
        {DSSPEAKER_COMBINED(DSSPEAKER_STEREO, 5),
         stereo + "The speakers are directed over an arc of 5 degrees."},
        {DSSPEAKER_COMBINED(DSSPEAKER_STEREO, 10),
         stereo + "The speakers are directed over an arc of 10 degrees."},
        {DSSPEAKER_COMBINED(DSSPEAKER_STEREO, 20),
         stereo + "The speakers are directed over an arc of 20 degrees."},
        {DSSPEAKER_COMBINED(DSSPEAKER_STEREO, 180),
         stereo + "The speakers are directed over an arc of 180 degrees."},
        {DSSPEAKER_COMBINED(DSSPEAKER_STEREO, 15), stereo},
        {DSSPEAKER_STEREO, stereo},
        // Only the low byte names the arrangement.
        {0x0100 | DSSPEAKER_HEADPHONE, "The audio is played through headphones."},
        {9, "unknown speaker config"},
    };
    // Hexadecimal output lets the arrangement and angle bytes be read apart when a case fails.
    for (const auto& c : cases)
        EXPECT_EQ(c.text, SpeakerConfigText(c.config)) << std::hex << c.config;
}

TEST(SoundDevice, OpensWithListenerAndLogsItsDevices)
{
    // Closes a device that an earlier test may have left open. The capture starts afterwards, so
    // these release lines stay out of it.
    ReleaseDirectSound();
    LogCapture log;
    ASSERT_EQ(S_OK, InitDirectSound(ToneFiles::SoundWindow()));
    EXPECT_NE(nullptr, g_pDS);
    EXPECT_NE(nullptr, g_pDSBPrimary);
    EXPECT_NE(nullptr, g_pDSListener);
    EXPECT_EQ(sizeof(DS3DLISTENER), g_DSListenerParams.dwSize);
    // Taking the text also empties the capture, which is why the comparison after the release can
    // expect the release lines alone.
    const std::string text = log.Take();
    EXPECT_NE(std::string::npos, text.find(" Sound device: ")) << text;
    EXPECT_NE(std::string::npos, text.find(" Sound device parameters:\n")) << text;
    DWORD minRate = 0, maxRate = 0;
    GetSecondarySampleRateRange(&minRate, &maxRate);
    EXPECT_LE(minRate, 22050u);
    EXPECT_GE(maxRate, 44100u);

    ReleaseDirectSound();
    // The exact text fixes the order too: the primary buffer and the listener go before the device
    // they came from.
    EXPECT_EQ("Releasing DirectSound\n Release g_pDSBPrimary\n Release g_pDSListener\n"
              " Release g_pDS\n",
              log.Take());
    EXPECT_EQ(nullptr, g_pDS);
    // The variables still hold the open device's rates, so a maximum of 0 shows that the call
    // overwrote them.
    GetSecondarySampleRateRange(&minRate, &maxRate);
    EXPECT_EQ(0u, maxRate);
}

// The settings decide which of the scene sounds and the music get the device.
TEST(SoundSetUp, DisableSwitchesChooseWhatGetsTheDevice)
{
    const struct
    {
        int disableSound, disableMusic;
        bool soundsReady, musicReady, device;
    } cases[] = {
        {0, 0, true, true, true},
        {1, 0, false, true, true},
        {0, 1, true, false, true},
        {1, 1, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.disableSound << " " << c.disableMusic);
        // The device is global and could survive from the previous case, which would spoil the
        // last one, where no device may exist.
        ReleaseDirectSound();
        SoundTestApp app;
        app.SetIntDefault("DisableSound", c.disableSound);
        app.SetIntDefault("DisableMusic", c.disableMusic);
        app.InitSounds();
        EXPECT_EQ(c.soundsReady, app.m_bSoundsReady);
        EXPECT_EQ(c.musicReady, app.m_bMusicReady);
        EXPECT_EQ(c.device, g_pDS != nullptr);
        // The player is made even when music is off.
        EXPECT_NE(nullptr, app.m_pMusicPlayer);
        // Once a run.
        IDirectSound8* device = g_pDS;
        // A second call must neither replace the open device nor, with both switches set, open
        // one.
        app.InitSounds();
        EXPECT_EQ(device, g_pDS);
    }
}

namespace
{
Object* Marker(const char* name, float x, float y, float z)
{
    auto* marker = new Object(name);
    // The fourth row of a Direct3D world matrix is the translation, so these three values place
    // the marker.
    marker->world._41 = x;
    marker->world._42 = y;
    marker->world._43 = z;
    return marker;
}
} // namespace

TEST(SoundSetUp, MetreMarkersHalfAUnitApartGiveDistanceFactorTwo)
{
    SoundTestApp app;
    app.m_pMainScene = new Scene(nullptr);
    app.m_pMainScene->AddObject(Marker("Dummy_meter01", 3.0f, 4.0f, 1.0f));
    // The markers differ by (0.3, 0.4, 0), a distance of 0.5 units. One metre over 0.5 units gives
    // 2 metres per unit, the meaning of DirectSound's distance factor.
    app.m_pMainScene->AddObject(Marker("Dummy_meter02", 3.3f, 4.4f, 1.0f));
    LogCapture log;
    app.InitSounds();
    ASSERT_TRUE(app.m_bSoundsReady);
    EXPECT_NE(std::string::npos, log.Take().find(" SetDistanceFactor: 2.000000\n"));
    EXPECT_FLOAT_EQ(2.0f, g_DSListenerParams.flDistanceFactor);
    D3DVALUE factor = 0;
    // Asks the listener itself as well, since the global structure could hold the factor without
    // its ever reaching DirectSound.
    ASSERT_EQ(DS_OK, g_pDSListener->GetDistanceFactor(&factor));
    EXPECT_FLOAT_EQ(2.0f, factor);
}

TEST(SoundSetUp, WithoutBothMarkersTheFactorStays)
{
    SoundTestApp app;
    app.m_pMainScene = new Scene(nullptr);
    // A single marker gives no distance to measure, so nothing is logged and DirectSound's default
    // factor of 1 stays.
    app.m_pMainScene->AddObject(Marker("Dummy_meter01", 0, 0, 0));
    LogCapture log;
    app.InitSounds();
    ASSERT_TRUE(app.m_bSoundsReady);
    EXPECT_EQ(std::string::npos, log.Take().find("SetDistanceFactor"));
    EXPECT_FLOAT_EQ(DS3D_DEFAULTDISTANCEFACTOR, g_DSListenerParams.flDistanceFactor);
}
