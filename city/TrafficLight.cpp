// TrafficLight and YellowTrafficLight: the lamps' cycle and the commands it gives the crosswalks.
#include "city/TrafficLight.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/TuningControl.h"
#include "city/Crosswalk.h"

#include <cmath>

namespace
{
// A null lamp is skipped, so the callers can pass the pointers of a lamp set unchecked, and a set
// with a lamp missing still switches the others.
void ShowLamp(GeomObject* lamp, bool shown)
{
    if (lamp)
        lamp->SetVisible(shown, true);
}
} // namespace

TrafficLight::TrafficLight(Scene* scene, const std::string& lightName,
                           const std::string& walkerName)
{
    // Without a scene both lamp lists stay empty; Update then still runs the timer and commands
    // the crosswalks.
    if (!scene)
        return;
    // Each numbered object only supplies a name: for "light_2" the lamps are looked up as
    // "light_2_red", "light_2_yellow" and "light_2_green".
    for (GeomObject* light : scene->FindGeomObjects(lightName + "_[0-9]+"))
    {
        carLamps.push_back({scene->GetGeomObject(light->name + "_red"),
                            scene->GetGeomObject(light->name + "_yellow"),
                            scene->GetGeomObject(light->name + "_green")});
    }
    for (GeomObject* light : scene->FindGeomObjects(walkerName + "_[0-9]+"))
    {
        // The braces fill the struct by position, and WalkerLamps declares green before red, the
        // reverse of CarLamps.
        walkerLamps.push_back({scene->GetGeomObject(light->name + "_green"),
                               scene->GetGeomObject(light->name + "_red")});
    }
}

void TrafficLight::RegisterTuning(TuningControl& tuning, const std::string& branch,
                                  const void* owner)
{
    const std::string red = branch + ".RedDuration";
    const std::string green = branch + ".GreenDuration";
    const std::string yellow = branch + ".YellowDuration";
    tuning.GetValue(red, redDuration);
    tuning.GetValue(green, greenDuration);
    tuning.GetValue(yellow, yellowDuration);
    // The callback keeps a plain pointer to this object, so the light must stay alive and in place
    // as long as the link can fire.
    tuning.AddParameterLink(
        red, green, yellow,
        [this](float redSeconds, float greenSeconds, float yellowSeconds)
        {
            redDuration = redSeconds;
            greenDuration = greenSeconds;
            yellowDuration = yellowSeconds;
            // The old time was measured against the old durations, so the cycle starts again at
            // green.
            timer = 0;
        },
        owner);
}

void TrafficLight::Update(float elapsed)
{
    // A cycle tuned to nothing would leave the timer NaN for good.
    const float cycle = greenDuration + redDuration + yellowDuration;
    // The remainder carries over: with 10 s green, 1 s yellow and 5 s red the cycle is 16, and
    // 15.5 + 1 gives 0.5, green again. With all durations zero the timer stays 0, which the first
    // test below takes as green.
    timer = cycle > 0 ? std::fmod(timer + elapsed, cycle) : 0;
    uint32_t command = 0;
    if (timer <= greenDuration)
    {
        phase = 1;
        command = 2;
    }
    else if (timer <= greenDuration + yellowDuration)
    {
        // Yellow leaves the command at 0, so the crosswalks get neither the green command 2 nor
        // the red command 3.
        phase = 3;
    }
    else if (timer <= greenDuration + yellowDuration + redDuration)
    {
        phase = 2;
        command = 3;
    }
    else
    {
        phase = 0;
    }
    for (const std::shared_ptr<Crosswalk>& crosswalk : crosswalks)
        crosswalk->rawState = command;
    ShowCarLamps();
    for (const WalkerLamps& lamps : walkerLamps)
    {
        ShowLamp(lamps.green, phase == 2);
        // Walkers keep red through the cars' green and yellow; in phase 0 both their lamps are
        // dark.
        ShowLamp(lamps.red, phase != 0 && phase != 2);
    }
}

void TrafficLight::ShowCarLamps()
{
    for (const CarLamps& lamps : carLamps)
    {
        ShowLamp(lamps.red, phase == 2);
        ShowLamp(lamps.yellow, phase == 3);
        ShowLamp(lamps.green, phase == 1);
    }
}

void YellowTrafficLight::Update(float elapsed)
{
    timer += elapsed;
    // One yellowDuration lit, one dark: at 1 s, a timer of 0.4 is lit, 1.3 dark and 2.2 lit again.
    // A zero duration makes fmod return NaN, the comparison fails and the lamps stay dark.
    phase = std::fmod(timer, 2 * yellowDuration) < yellowDuration ? 3 : 0;
    // The walkers claim the crossings themselves.
    for (const std::shared_ptr<Crosswalk>& crosswalk : crosswalks)
        crosswalk->rawState = 1;
    ShowCarLamps();
    for (const WalkerLamps& lamps : walkerLamps)
    {
        ShowLamp(lamps.green, false);
        ShowLamp(lamps.red, false);
    }
}
