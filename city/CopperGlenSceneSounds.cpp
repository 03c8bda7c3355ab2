// CopperGlen: the scene's sounds at their dummies, the cars' engines and horns, the sound
// tuning, the clock tower's chimes and the listener that follows the camera.
#include "city/CopperGlen.h"

#include "D3DApplication/SoundDevice.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"
#include "Utils/Utils.h"
#include "city/CarEngineSoundObject.h"

#include <algorithm>

namespace
{
struct ChimeFile
{
    ClockChimes::Chime chime;
    const char* key;
    const char* file;
};
const ChimeFile kChimeFiles[] = {
    {ClockChimes::Chime::FirstQuarter, "FirstQuarter", "first_quarter.ogg"},
    {ClockChimes::Chime::SecondQuarter, "SecondQuarter", "second_quarter_f.ogg"},
    {ClockChimes::Chime::ThirdQuarter, "ThirdQuarter", "third_quarter_f.ogg"},
    {ClockChimes::Chime::Hour, "Hour", "hour_f.ogg"},
    {ClockChimes::Chime::Bell, "Bell", "timebell_v2_f.ogg"},
};
const char* const kClockDummy = "Dummy_sound_clock_01";
const char* const kSeashorePattern = "Dummy_sound_seashore_.*";

// The city's chime sounds at the application's time.
class ChimeTower : public ClockChimes::Tower
{
public:
    explicit ChimeTower(const std::map<std::string, SoundObject*>& sounds) : m_Sounds(sounds) {}

    time_t Now() override { return GetAppTime(); }
    bool IsPlaying(ClockChimes::Chime chime) override
    {
        SoundObject* sound = Find(chime);
        return sound && sound->IsPlaying();
    }
    // A sound object cannot be paused.
    bool IsPaused(ClockChimes::Chime) override { return false; }
    void Play(ClockChimes::Chime chime) override
    {
        if (SoundObject* sound = Find(chime))
            sound->PlayBuffer(false);
    }

private:
    SoundObject* Find(ClockChimes::Chime chime) const
    {
        for (const ChimeFile& entry : kChimeFiles)
        {
            if (entry.chime != chime)
                continue;
            auto found = m_Sounds.find(entry.key);
            return found == m_Sounds.end() ? nullptr : found->second;
        }
        return nullptr;
    }

    const std::map<std::string, SoundObject*>& m_Sounds;
};

void Attach(SoundObject* sound, Object* object)
{
    sound->m_pAttachedObject = object;
    sound->Update();
}

// Enable scales the hearing range: 0 switches the sound off.
void SetDistances(TuningControl& tuning, SoundObject* sound, const std::string& minKey,
                  const std::string& maxKey, const std::string& enableKey)
{
    if (!sound)
        return;
    const float minimum = *tuning.GetValue(minKey, 0);
    const float enable = *tuning.GetValue(enableKey, 0);
    const float maximum = *tuning.GetValue(maxKey, 0) * enable;
    sound->SetObjectProperties(minimum, maximum);
    // A sound is never stopped for lying out of hearing range, and the device leaves one whose
    // maximum distance is 0 unattenuated at any distance: switched off, it is silenced through
    // its volume range instead.
    sound->m_nMaxVolume = maximum > 0 ? 100 : 0;
    sound->SetVolume(static_cast<int>(sound->m_uVolume));
}

void SetDistances(TuningControl& tuning, SoundObject* sound, const std::string& prefix)
{
    SetDistances(tuning, sound, prefix + "MinDist", prefix + "MaxDist", prefix + "Enable");
}

int64_t SystemTicks()
{
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    return static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) |
                                now.dwLowDateTime);
}

float RandomShare()
{
    return static_cast<float>(NextRandom()) / 32767.0f;
}
} // namespace

void CopperGlen::InitSceneSounds()
{
    for (const ChimeFile& entry : kChimeFiles)
        m_ChimeSounds[entry.key] = CreateSound(entry.file, true, false);
    m_pClockGearsSound = CreateSound("clocktowergears_mono.ogg", true, false);
    // Without the tower's dummy the chimes and the gears play without a place.
    if (Object* clock =
            m_pMainScene ? m_pMainScene->GetObject(kClockDummy, ObjectType::Object) : nullptr)
    {
        for (const auto& [key, sound] : m_ChimeSounds)
            Attach(sound, clock);
        Attach(m_pClockGearsSound, clock);
    }
    m_pWaterfallSound1 = CreateSoundAt("Waterfall_short_01.ogg", "Dummy_sound_waterfall_01");
    m_pWaterfallSound2 = CreateSoundAt("Waterfall01.ogg", "Dummy_sound_waterfall_02");
    m_pRiverSound = CreateSoundAt("river_flow_mono.ogg", "Dummy_sound_river_01");
    // The rain sounds whether or not the rain is drawn.
    m_pRainSound = CreateSound("Rain_Copper_Glen.ogg", false, false);
    if (m_pMainScene)
    {
        for (GeomObject* shore : m_pMainScene->FindGeomObjects(kSeashorePattern))
        {
            SoundObject* sound = CreateSound("seashore_mono.ogg", true, false);
            Attach(sound, shore);
            m_SeashoreSounds.push_back(sound);
        }
    }
    ApplySoundTuning();
}

SoundObject* CopperGlen::CreateSoundAt(const char* file, const char* objectName)
{
    Object* object =
        m_pMainScene ? m_pMainScene->GetObject(objectName, ObjectType::Object) : nullptr;
    if (!object)
        return nullptr;
    SoundObject* sound = CreateSound(file, true, false);
    Attach(sound, object);
    return sound;
}

void CopperGlen::ApplySoundTuning()
{
    TuningControl& tuning = GetTuningControl();
    const float freqMin = *tuning.GetValue("Sounds.CarEngine.FreqMin", 0);
    const float freqRandFactor = *tuning.GetValue("Sounds.CarEngine.FreqRandFactor", 0);
    const float freqRange = *tuning.GetValue("Sounds.CarEngine.FreqRange", 0);
    for (const std::shared_ptr<Car>& car : m_pCarSystem->cars)
    {
        if (!car->engineSound)
            continue;
        // Each car idles at a pitch of its own, drawn anew at every change.
        car->pitchMinimum = freqMin + RandomShare() * (freqMin * freqRandFactor - freqMin);
        car->pitchRange = freqRange;
        if (auto* engine = dynamic_cast<CarEngineSoundObject*>(car->engineSound.get()))
            SetDistances(tuning, engine->GetSound(), "Sounds.CarEngine.");
    }
    for (int32_t i = 0; i < m_CarBeepSounds.GetCount(); ++i)
        SetDistances(tuning, m_CarBeepSounds.Get(i), "Sounds.CarBeep.");
    for (const auto& [key, sound] : m_ChimeSounds)
        SetDistances(tuning, sound, "Sounds.ClockTower.");
    SetDistances(tuning, m_pClockGearsSound, "Sounds.ClockTower.GearsMinDist",
                 "Sounds.ClockTower.GearsMaxDist", "Sounds.ClockTower.GearsEnable");
    SetDistances(tuning, m_pWaterfallSound1, "Sounds.WatefallBig.");
    SetDistances(tuning, m_pWaterfallSound2, "Sounds.WatefallSmall.");
    SetDistances(tuning, m_pRiverSound, "Sounds.WatefallRiver.");
    if (m_pRainSound)
    {
        // A percent: the range keeps within what a volume can be.
        const float loudest =
            std::clamp(*tuning.GetValue("Sounds.Ambient.MaxVolume", 100), 0.0f, 100.0f);
        m_pRainSound->m_nMinVolume = 0;
        m_pRainSound->m_nMaxVolume = static_cast<int>(loudest);
        m_pRainSound->SetVolume(static_cast<int>(m_pRainSound->m_uVolume));
    }
    for (SoundObject* sound : m_SeashoreSounds)
        SetDistances(tuning, sound, "Sounds.Seashore.");

    const float rolloff = *tuning.GetValue("Sounds.RolloffFactor", 1.0f);
    if (g_pDSListener)
    {
        const HRESULT hr = g_pDSListener->SetRolloffFactor(rolloff, DS3D_IMMEDIATE);
        if (FAILED(hr))
            g_Log.Print("  SetRolloffFactor error: SetRolloffFactor returned %s\n",
                        DXErrorName(hr));
    }
    // The frame hands it to the listener again with the other parameters.
    g_DSListenerParams.flRolloffFactor = rolloff;
}

void CopperGlen::InitCarSounds()
{
    if (!m_bSoundsReady)
        return;
    TuningControl& tuning = GetTuningControl();
    tuning.GetValue("Sounds.CarEngine.MinDist", 1);
    tuning.GetValue("Sounds.CarEngine.MaxDist", 1000);
    for (int i = 1; i <= 4; ++i)
        m_CarBeepSounds.Add(
            CreateSound(FormatString("carbeep0%i_mono.ogg", i).c_str(), true, false));
    CRandomSelector<std::string> engines;
    for (int i = 1; i <= 7; ++i)
        engines.Add(FormatString("carengine0%i_mono.ogg", i));
    // The engines' pitches keep within what the device plays.
    DWORD minRate = 0, maxRate = 0;
    GetSecondarySampleRateRange(&minRate, &maxRate);
    if (maxRate > 0)
    {
        m_pCarSystem->minFrequency = minRate;
        m_pCarSystem->maxFrequency = maxRate;
    }
    const int64_t now = SystemTicks();
    const std::vector<std::shared_ptr<Car>>& cars = m_pCarSystem->cars;
    for (size_t i = 0; i < cars.size(); ++i)
    {
        Car& car = *cars[i];
        SoundObject* engine = CreateSound(engines.Select().c_str(), true, true);
        if (car.frontAxle)
            Attach(engine, car.frontAxle);
        // The frame's volumes bring it up with the other scene sounds.
        engine->SetVolume(0);
        engine->PlayBuffer(true);
        car.engineSound = std::make_unique<CarEngineSoundObject>(engine);
        m_LastBeepTimes[i] = now;
        car.horn = [this, i, engine] { OnCarHorn(i, engine); };
    }
    ApplySoundTuning();
}

void CopperGlen::OnCarHorn(size_t car, SoundObject* engine)
{
    TuningControl& tuning = GetTuningControl();
    const double pause = *tuning.GetValue("Sounds.CarBeep.MinBeepDuration", 1);
    const int64_t now = SystemTicks();
    if (static_cast<double>(now) <= static_cast<double>(m_LastBeepTimes[car]) + pause * 1e7)
        return;
    if (RandomShare() >= *tuning.GetValue("Sounds.CarBeep.Probability", 1))
        return;
    SoundObject* beep = m_CarBeepSounds.Select();
    // A beep still sounding for another car is not cut short.
    if (!beep || beep->IsPlaying())
        return;
    if (engine && engine->m_pAttachedObject)
        Attach(beep, engine->m_pAttachedObject);
    beep->PlayBuffer(false);
    m_LastBeepTimes[car] = now;
}

void CopperGlen::OnSoundLoadingStep()
{
    ++m_nLoadingTotal;
    CScreensaverApp::OnSoundLoadingStep();
}

void CopperGlen::UpdateClockChimes()
{
    ChimeTower tower(m_ChimeSounds);
    m_ClockChimes.Update(tower);
}

void CopperGlen::ResumeLoopingSounds()
{
    if (!m_bSoundsReady)
        return;
    // A sound object is never paused, so a stopped seashore always starts again.
    for (SoundObject* sound : m_SeashoreSounds)
    {
        if (sound->m_pDSBuffer && !sound->IsPlaying())
            sound->PlayBuffer(true);
    }
    for (SoundObject* sound :
         {m_pWaterfallSound1, m_pWaterfallSound2, m_pRiverSound, m_pRainSound, m_pClockGearsSound})
    {
        if (sound && m_StartedAmbientSounds.insert(sound).second)
            sound->PlayBuffer(true);
    }
}

void CopperGlen::UpdateSoundPositions()
{
    SoundObject::UpdateAll();
    Camera* camera = m_pMainScene ? m_pMainScene->GetCurrentCamera() : nullptr;
    if (!camera)
        return;
    // Read every frame, so the editor moves the listener at once.
    PlaceListener(*camera, *GetTuningControl().GetValue("Sounds.CameraCenterShift", 0));
}
