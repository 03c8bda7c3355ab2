// Tests of the city's scene sounds, their tuning, the chimes and the listener.
#include "CityTestApp.h"

#include "D3DApplication/SoundDevice.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Support/LogCapture.h"
#include "Support/ShippedSounds.h"
#include "city/CarEngineSoundObject.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// The city with sound on and no music, over a scene of its own that holds only sound dummies.
class SoundCity : public CityTestApp
{
public:
    // The defaults go in before a test calls InitSounds. The volume of 80 set here is the same 80
    // from which the rain test works out its expected buffer volume.
    SoundCity()
    {
        SetIntDefault("DisableSound", 0);
        SetIntDefault("DisableMusic", 1);
        SetIntDefault("SoundsVolumePercentage", 80);
        m_pMainScene = new Scene(nullptr);
    }
    // The sounds go before the device, since DirectSound buffers belong to the device object that
    // created them.
    ~SoundCity() override
    {
        ReleaseSounds();
        ReleaseDirectSound();
    }
    // The type must be constructible from a name alone. The scene gets the object, so a test uses
    // the returned pointer for matrices and comparisons and does not delete it.
    template <typename T> T* Add(const std::string& name)
    {
        auto* object = new T(name);
        m_pMainScene->AddObject(object);
        return object;
    }

    using CopperGlen::ApplySoundTuning;
    using CopperGlen::InitCarSounds;
    using CopperGlen::m_bSoundsReady;
    using CopperGlen::m_CarBeepSounds;
    using CopperGlen::m_ChimeSounds;
    using CopperGlen::m_LastBeepTimes;
    using CopperGlen::m_nLoadingCount;
    using CopperGlen::m_nLoadingTotal;
    using CopperGlen::m_pCarSystem;
    using CopperGlen::m_pClockGearsSound;
    using CopperGlen::m_pMainScene;
    using CopperGlen::m_pRainSound;
    using CopperGlen::m_pRiverSound;
    using CopperGlen::m_pWaterfallSound1;
    using CopperGlen::m_pWaterfallSound2;
    using CopperGlen::m_SeashoreSounds;
    using CopperGlen::ResumeLoopingSounds;
    using CopperGlen::UpdateSoundPositions;
};

// An engine that only takes the pitch the traffic gives it.
class SilentEngine : public CarEngineSound
{
public:
    // The empty overrides let a car count as having an engine without any sound buffer. The pitch
    // test can therefore run without a sound device, and it reads the result from the car.
    void Stop() override {}
    bool HasBuffer() const override { return false; }
    void SetFrequency(uint32_t) override {}
    bool IsPlaying() const override { return false; }
    bool IsSuspended() const override { return false; }
    void PlayLooping() override {}
};

// A missing sound is recorded as a failure and the test goes on with -1, which matches none of the
// distances the tests expect. ASSERT macros cannot stand here because they need a function that
// returns void.
float MaxDistance(SoundObject* sound)
{
    float distance = -1;
    if (!sound || !sound->m_pDS3DBuffer)
    {
        ADD_FAILURE() << "no positioned sound";
        return distance;
    }
    EXPECT_EQ(DS_OK, sound->m_pDS3DBuffer->GetMaxDistance(&distance));
    return distance;
}

float MinDistance(SoundObject* sound)
{
    float distance = -1;
    if (!sound || !sound->m_pDS3DBuffer)
    {
        ADD_FAILURE() << "no positioned sound";
        return distance;
    }
    EXPECT_EQ(DS_OK, sound->m_pDS3DBuffer->GetMinDistance(&distance));
    return distance;
}

// DirectSound volumes run from DSBVOLUME_MIN up to 0, so the starting value of 1 cannot be
// mistaken for a volume that was read.
LONG BufferVolume(SoundObject* sound)
{
    LONG volume = 1;
    if (!sound || !sound->m_pDSBuffer)
    {
        ADD_FAILURE() << "no sound buffer";
        return volume;
    }
    EXPECT_EQ(DS_OK, sound->m_pDSBuffer->GetVolume(&volume));
    return volume;
}

class SceneSoundsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tower's dummy may be of any kind; the seashore's must be geometry.
        clock = city.Add<Object>("Dummy_sound_clock_01");
        clock->world._41 = 5;
        waterfall = city.Add<GeomObject>("Dummy_sound_waterfall_01");
        // The second shore is added before the first on purpose. The loading test expects sound 0
        // at shores[1], which shows that the sounds follow the numbers in the names and not the
        // order in the scene.
        shores = {city.Add<GeomObject>("Dummy_sound_seashore_02"),
                  city.Add<GeomObject>("Dummy_sound_seashore_01")};
        // This dummy is a plain Object, so it must get no sound: the loading test counts two
        // seashore sounds, not three.
        city.Add<Object>("Dummy_sound_seashore_03");
    }

    // False, and the test skipped, without a sound device.
    bool InitSounds()
    {
        // The dummies must be in the scene by now, because the sounds are attached to them during
        // this call. The skip itself stays in each test, as GTEST_SKIP returns just from the
        // function it stands in.
        city.InitSounds();
        return city.m_bSoundsReady;
    }

    // Declared before the city, so it is set up first and destroyed after the city has released
    // its sounds.
    ShippedSoundsDirectory m_Sounds;
    SoundCity city;
    Object* clock = nullptr;
    GeomObject* waterfall = nullptr;
    std::vector<GeomObject*> shores;
};
} // namespace

TEST_F(SceneSoundsTest, EverySoundLoadsAtItsDummyAndAMissingDummyLeavesItsSoundOut)
{
    LogCapture log;
    // The handler is static and points at this test's city, so it is set for the loading alone. It
    // is cleared before the possible skip, or it would outlive the city.
    SoundObject::SetProgressHandler(&city);
    const bool ready = InitSounds();
    SoundObject::SetProgressHandler(nullptr);
    if (!ready)
        GTEST_SKIP() << "no sound device";
    const std::string text = log.Take();
    // The loads' steps count up the progress with its total, which the packs' count left out.
    EXPECT_GT(city.m_nLoadingCount, 0u);
    EXPECT_EQ(city.m_nLoadingCount, city.m_nLoadingTotal);
    // The fixture has no dummy for the second waterfall or the river, and leaving those sounds out
    // must not be logged as an error.
    EXPECT_EQ(std::string::npos, text.find("Error in")) << text;
    for (const char* file : {"first_quarter.ogg", "second_quarter_f.ogg", "third_quarter_f.ogg",
                             "hour_f.ogg", "timebell_v2_f.ogg", "clocktowergears_mono.ogg",
                             "Waterfall_short_01.ogg", "Rain_Copper_Glen.ogg", "seashore_mono.ogg"})
        EXPECT_NE(std::string::npos, text.find(std::string("Loading sound ") + file)) << file;

    // The count is asserted first because the loop below would pass without checking anything if
    // the map were empty.
    ASSERT_EQ(5u, city.m_ChimeSounds.size());
    for (const auto& [key, sound] : city.m_ChimeSounds)
    {
        EXPECT_EQ(clock, sound->m_pAttachedObject) << key;
        EXPECT_NE(nullptr, sound->m_pDS3DBuffer) << key;
    }
    EXPECT_EQ(clock, city.m_pClockGearsSound->m_pAttachedObject);
    ASSERT_NE(nullptr, city.m_pWaterfallSound1);
    EXPECT_EQ(waterfall, city.m_pWaterfallSound1->m_pAttachedObject);
    EXPECT_EQ(nullptr, city.m_pWaterfallSound2);
    EXPECT_EQ(nullptr, city.m_pRiverSound);
    // The rain has no place.
    ASSERT_NE(nullptr, city.m_pRainSound);
    EXPECT_NE(nullptr, city.m_pRainSound->m_pDSBuffer);
    EXPECT_EQ(nullptr, city.m_pRainSound->m_pDS3DBuffer);
    ASSERT_EQ(2u, city.m_SeashoreSounds.size());
    EXPECT_EQ(shores[1], city.m_SeashoreSounds[0]->m_pAttachedObject);
    EXPECT_EQ(shores[0], city.m_SeashoreSounds[1]->m_pAttachedObject);
    // The sounds took their places at once.
    D3DVECTOR position = {};
    ASSERT_NE(nullptr, city.m_ChimeSounds["Bell"]->m_pDS3DBuffer);
    ASSERT_EQ(DS_OK, city.m_ChimeSounds["Bell"]->m_pDS3DBuffer->GetPosition(&position));
    // The 5 is the clock dummy's world._41. The x coordinate stays in its place when the scene's
    // axes are turned into the listener's y-up order, so it can be compared directly.
    EXPECT_FLOAT_EQ(5, position.x);
}

TEST_F(SceneSoundsTest, EachGroupTakesItsDistancesAndEnableZeroSilencesIt)
{
    if (!InitSounds())
        GTEST_SKIP() << "no sound device";
    const struct
    {
        // Each row names the keys that steer one sound. The clock tower's chimes and gears share a
        // prefix but have keys of their own. The strings must match the tuning's keys exactly, the
        // spelling of WatefallBig included.
        const char* prefix;
        const char* minKey;
        const char* maxKey;
        const char* enableKey;
        SoundObject* sound;
    } groups[] = {
        {"Sounds.ClockTower.", "MinDist", "MaxDist", "Enable", city.m_ChimeSounds["Hour"]},
        {"Sounds.ClockTower.", "GearsMinDist", "GearsMaxDist", "GearsEnable",
         city.m_pClockGearsSound},
        {"Sounds.WatefallBig.", "MinDist", "MaxDist", "Enable", city.m_pWaterfallSound1},
        {"Sounds.Seashore.", "MinDist", "MaxDist", "Enable", city.m_SeashoreSounds[1]},
    };
    TuningControl& tuning = city.GetTuningControl();
    for (const auto& group : groups)
    {
        SCOPED_TRACE(std::string(group.prefix) + group.maxKey);
        const std::string prefix = group.prefix;
        tuning.GetValueRef(prefix + group.minKey) = 4;
        tuning.GetValueRef(prefix + group.maxKey) = 90;
        tuning.GetValueRef(prefix + group.enableKey) = 1;
        city.ApplySoundTuning();
        EXPECT_FLOAT_EQ(4, MinDistance(group.sound));
        EXPECT_FLOAT_EQ(90, MaxDistance(group.sound));
        // The device reports the volume with its attenuation over the distance.
        const LONG heard = BufferVolume(group.sound);
        // An edit in the tuning editor takes at once.
        float& enable = tuning.GetValueRef(prefix + group.enableKey);
        // The reference changes the stored value, and OnTuningChanged then carries it to the
        // sounds, with no further call of ApplySoundTuning.
        enable = 0;
        city.OnTuningChanged(prefix + group.enableKey, enable);
        EXPECT_FLOAT_EQ(0, MaxDistance(group.sound));
        // The device plays a sound of no maximum distance unattenuated: it is silenced.
        EXPECT_EQ(DSBVOLUME_MIN, BufferVolume(group.sound));
        enable = 1;
        city.OnTuningChanged(prefix + group.enableKey, enable);
        // Switching the group on again must bring back the earlier volume, so silencing may not
        // lose it.
        EXPECT_EQ(heard, BufferVolume(group.sound));
    }
    // The chimes share their keys.
    EXPECT_FLOAT_EQ(90, MaxDistance(city.m_ChimeSounds["FirstQuarter"]));
}

TEST_F(SceneSoundsTest, TheRainsLoudestVolumeTopsItsRangeAndTheListenerTakesTheRolloff)
{
    if (!InitSounds())
        GTEST_SKIP() << "no sound device";
    TuningControl& tuning = city.GetTuningControl();
    EXPECT_FLOAT_EQ(100, tuning.GetValueRef("Sounds.Ambient.MaxVolume"));
    tuning.GetValueRef("Sounds.Ambient.MaxVolume") = 40;
    tuning.GetValueRef("Sounds.RolloffFactor") = 2.5f;
    city.ApplySoundTuning();

    SoundObject* rain = city.m_pRainSound;
    EXPECT_EQ(0, rain->m_nMinVolume);
    EXPECT_EQ(40, rain->m_nMaxVolume);
    LONG volume = 0;
    ASSERT_EQ(DS_OK, rain->m_pDSBuffer->GetVolume(&volume));
    // The 80 comes from the SoundCity constructor, and 0 and 40 are the range checked above. The
    // rain has no 3D buffer, so no attenuation over distance enters the volume read here.
    EXPECT_EQ(VolumeToDirectSound(MapVolumeIntoRange(80, 0, 40)), volume);
    float rolloff = 0;
    ASSERT_EQ(DS_OK, g_pDSListener->GetRolloffFactor(&rolloff));
    EXPECT_FLOAT_EQ(2.5f, rolloff);
    // The rolloff must reach both the DirectSound listener and the program's own copy of its
    // parameters.
    EXPECT_FLOAT_EQ(2.5f, g_DSListenerParams.flRolloffFactor);
}

TEST_F(SceneSoundsTest, EachEnginesPitchIsDrawnBetweenFreqMinAndFreqMinTimesTheFactor)
{
    TuningControl& tuning = city.GetTuningControl();
    // A draw of 0 gives the bottom of the range, 20000, and a draw of 32767 gives the top, 20000 *
    // 1.5 = 30000.
    tuning.GetValueRef("Sounds.CarEngine.FreqMin") = 20000;
    tuning.GetValueRef("Sounds.CarEngine.FreqRandFactor") = 1.5f;
    tuning.GetValueRef("Sounds.CarEngine.FreqRange") = 9000;
    for (bool engine : {true, false, true})
    {
        auto car = std::make_shared<Car>();
        if (engine)
            car->engineSound = std::make_unique<SilentEngine>();
        city.m_pCarSystem->cars.push_back(car);
    }
    // Two draws serve three cars, as the middle one has no engine. A third draw would call front()
    // on an empty vector.
    std::vector<int> draws = {0, 32767};
    SetRandomSource(
        [&draws]
        {
            const int draw = draws.front();
            draws.erase(draws.begin());
            return draw;
        });
    city.ApplySoundTuning();
    // The source holds a reference to the local draws, so it must be removed before the test ends.
    SetRandomSource(nullptr);

    const auto& cars = city.m_pCarSystem->cars;
    EXPECT_FLOAT_EQ(20000, cars[0]->pitchMinimum);
    EXPECT_FLOAT_EQ(9000, cars[0]->pitchRange);
    // A car without an engine draws nothing and keeps its pitch.
    EXPECT_FLOAT_EQ(Car().pitchMinimum, cars[1]->pitchMinimum);
    EXPECT_FLOAT_EQ(30000, cars[2]->pitchMinimum);
    EXPECT_TRUE(draws.empty());
}

TEST_F(SceneSoundsTest, TheListenerStandsTheShiftAheadOfTheCameraAlongItsView)
{
    auto* camera = city.Add<Camera>("camera");
    city.m_pMainScene->SetCurrentCamera(camera);
    // Looking along the scene's +y from (1, 2, 3).
    D3DXMatrixRotationX(&camera->world, D3DX_PI / 2);
    // The position is written after the rotation, because D3DXMatrixRotationX overwrites the whole
    // matrix.
    camera->world._41 = 1;
    camera->world._42 = 2;
    camera->world._43 = 3;
    city.GetTuningControl().GetValueRef("Sounds.CameraCenterShift") = 10;

    city.UpdateSoundPositions();

    const D3DXVECTOR3 forward(camera->view._13, camera->view._23, camera->view._33);
    // The shift is 10 units only if this vector has length 1.
    ASSERT_NEAR(1, D3DXVec3Length(&forward), 1e-5f);
    // In the listener's y-up order.
    const D3DVECTOR& p = g_DSListenerParams.vPosition;
    // With the view along +y, forward is (0, 1, 0), so the listener stands at (1, 12, 3) in the
    // scene. With y and z exchanged, that is (1, 3, 12) here.
    EXPECT_NEAR(1 + 10 * forward.x, p.x, 1e-4f);
    EXPECT_NEAR(3 + 10 * forward.z, p.y, 1e-4f);
    EXPECT_NEAR(2 + 10 * forward.y, p.z, 1e-4f);
    EXPECT_NEAR(forward.y, g_DSListenerParams.vOrientFront.z, 1e-5f);
}

TEST_F(SceneSoundsTest, TheSeashoreRestartsWheneverItStopsAndTheOtherLoopsStartOnce)
{
    if (!InitSounds())
        GTEST_SKIP() << "no sound device";
    city.ResumeLoopingSounds();
    for (SoundObject* sound : {city.m_pWaterfallSound1, city.m_pRainSound, city.m_pClockGearsSound,
                               city.m_SeashoreSounds[0]})
        EXPECT_TRUE(sound->IsPlaying()) << sound->m_strName;
    // The rain is left playing. The sounds stopped here show which of them the second call starts
    // again.
    for (SoundObject* sound :
         {city.m_pWaterfallSound1, city.m_pClockGearsSound, city.m_SeashoreSounds[0]})
        sound->Stop();

    city.ResumeLoopingSounds();

    EXPECT_TRUE(city.m_SeashoreSounds[0]->IsPlaying());
    EXPECT_FALSE(city.m_pWaterfallSound1->IsPlaying());
    EXPECT_FALSE(city.m_pClockGearsSound->IsPlaying());
}

TEST_F(SceneSoundsTest, AHornBeepsOnlyAfterTheLeastPauseAndNeverOverAPlayingBeep)
{
    GeomObject axles[2] = {GeomObject("axle_0"), GeomObject("axle_1")};
    for (GeomObject& axle : axles)
    {
        auto car = std::make_shared<Car>();
        car->frontAxle = &axle;
        // The cars must be in the system before InitCarSounds, which gives them their engine
        // sounds and horns.
        city.m_pCarSystem->cars.push_back(car);
    }
    if (!InitSounds())
        GTEST_SKIP() << "no sound device";
    city.InitCarSounds();
    const auto& cars = city.m_pCarSystem->cars;
    ASSERT_EQ(4, city.m_CarBeepSounds.GetCount());
    auto* engine = dynamic_cast<CarEngineSoundObject*>(cars[0]->engineSound.get());
    ASSERT_NE(nullptr, engine);
    EXPECT_EQ(&axles[0], engine->GetSound()->m_pAttachedObject);
    ASSERT_TRUE(cars[0]->horn);
    TuningControl& tuning = city.GetTuningControl();
    tuning.GetValueRef("Sounds.CarBeep.MinBeepDuration") = 20;
    // A probability of 1 takes chance out of the horn, leaving the pause and the free beeps to
    // decide.
    tuning.GetValueRef("Sounds.CarBeep.Probability") = 1;
    auto playingBeeps = [&]
    {
        std::vector<SoundObject*> playing;
        for (int32_t i = 0; i < city.m_CarBeepSounds.GetCount(); ++i)
        {
            if (city.m_CarBeepSounds.Get(i)->IsPlaying())
                playing.push_back(city.m_CarBeepSounds.Get(i));
        }
        return playing;
    };

    // Just set up: the pause has not passed.
    const int64_t setUp = city.m_LastBeepTimes[0];
    cars[0]->horn();
    EXPECT_TRUE(playingBeeps().empty());
    // A refused beep must leave the time alone, or repeated tries would keep putting off the next
    // beep.
    EXPECT_EQ(setUp, city.m_LastBeepTimes[0]);

    // A last beep at time 0 lies far enough back for the pause to have passed.
    city.m_LastBeepTimes[0] = 0;
    cars[0]->horn();
    const std::vector<SoundObject*> beeps = playingBeeps();
    ASSERT_EQ(1u, beeps.size());
    EXPECT_EQ(&axles[0], beeps[0]->m_pAttachedObject);
    EXPECT_GE(city.m_LastBeepTimes[0], setUp);

    // Every beep sounding: the horn neither beeps nor counts as a beep.
    for (int32_t i = 0; i < city.m_CarBeepSounds.GetCount(); ++i)
        city.m_CarBeepSounds.Get(i)->PlayBuffer(false);
    city.m_LastBeepTimes[1] = 0;
    // The second car has its own last time, so its pause has passed and the lack of a free beep is
    // what stops it.
    cars[1]->horn();
    EXPECT_EQ(0, city.m_LastBeepTimes[1]);
}
