// RotationObject: a prop that spins about its own Z axis (rotors, the carousel, the wheel and its
// cabs), at a speed that noise may vary, and the tuning group its name puts it in.
#pragma once

#include "Utils/PerlinNoise.h"

#include <regex>
#include <string>

class GeomObject;

struct RotationObject
{
    // The scene's object.
    GeomObject* object = nullptr;
    // Radians a second: 20 degrees until the tuning says otherwise.
    float speed = 0.34906587f;
    // Multiplies the scene clock's time fed to the noise.
    float changeFrequency = 0;
    // Radians a second that the noise may add or take away.
    float maxDelta = 0;
};

// The objects of one group share their tuning keys: a name ending in an underscore and digits
// drops that ending ("Heliport_rotor_01" is in "Heliport_rotor"); any other name is its own
// group.
inline std::string RotationGroupName(const std::string& name)
{
    static const std::regex numbered("(.*?)_[0-9]+");
    std::smatch match;
    if (std::regex_match(name, match, numbered))
        return match[1].str();
    return name;
}

// The turn of one frame of dt seconds at the scene clock's time t.
inline float RotationAngle(const RotationObject& rotation, double t, float dt)
{
    const float x = static_cast<float>(rotation.changeFrequency * t);
    const float noise = PerlinNoise3(x, x, x);
    return (rotation.speed + noise * rotation.maxDelta) * dt;
}
