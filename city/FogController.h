// FogController: the fog colour that follows the view -- eight colour keys every 45 degrees
// around the horizon from a start angle, blended towards colours of their own above and below
// the horizon.
#pragma once

#include "Utils/TuningControl.h"

#include <string>
#include <vector>

class Camera;

struct FogKey
{
    // Radians, 0 to 2 pi.
    float angle = 0;
    // R, G, B, A; A is always 1.
    float color[4] = {0, 0, 0, 1};
    float density = 0;
};

// The angle travelled from a to b in the positive direction, both wrapped into [0, 2 pi].
float ForwardAngle(float a, float b);

class FogController
{
public:
    void RegisterTuning(TuningControl& tuning, const std::string& prefix);
    // Yaw grows clockwise seen from above from +x; a negative pitch looks up. Either may be null.
    void GetViewAngles(float* yaw, float* pitch);
    void Update(float yaw, float pitch);

    void SetStartAngle(float degrees);
    void SetKey(int index, float degrees, float r, float g, float b, float density);
    void SetHorizHiAngle(float minDegrees, float maxDegrees, float r, float g, float b);
    void SetHorizLowAngle(float minDegrees, float maxDegrees, float r, float g, float b);

    std::vector<FogKey> keys;
    float belowMinAngle = 0;
    float aboveMinAngle = 0;
    float belowMaxAngle = 0;
    float belowColor[4] = {0, 0, 0, 1};
    float belowDensity = 0;
    float aboveMaxAngle = 0;
    float aboveColor[4] = {0, 0, 0, 1};
    float aboveDensity = 0;
    // Set by the caller before each use; not owned.
    Camera* camera = nullptr;
    float resultColor[4] = {0, 0, 0, 1};
    float resultDensity = 0;
    float startAngle = 0;

private:
    TuningLinkOwner m_TuningLinks;
};
