// LightGroup: a set of the scene's lights and the objects they light. The device lights only
// eight at a time, so each shown member is drawn alone with the eight of its group's lights
// that suit it best.
#pragma once

#include <cstdint>
#include <map>
#include <set>

class GeomObject;
class Light;

struct LightGroup
{
    std::set<Light*> lights;
    // Each member with whether it is shown: the drawing, not the object's own visibility,
    // decides, so the scene's own drawing never draws a member.
    std::map<GeomObject*, bool> members;
    // Groups are drawn in decreasing priority.
    int32_t priority = 100;
    // Ranks the lights by their distance from the camera instead of from the member.
    bool cameraMode = false;
};
