// FogController: the view's yaw and pitch and the fog colour interpolated from them.
#include "city/FogController.h"

#include "Scene/Camera.h"
#include "Utils/TuningControl.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// Finds which way the camera looks and mixes a fog colour and density for that direction.
// RegisterTuning lays out eight keys and links them, and the two pitch ranges, to the tuning tree;
// without exactly eight keys Update leaves its results as they were. GetViewAngles supplies yaw
// and pitch in the form Update expects. Update mixes the two keys on either side of the yaw, then
// moves that mix towards the above or below target by pitch. Setters take degrees, while the
// stored angles are radians.
const float kTwoPi = 6.2831855f;
const float kPi = 3.1415927f;
const float kQuarterPi = 0.7853982f;
const float kRadiansPerDegree = 0.017453292f;
const int kKeyCount = 8;

float Wrap(float angle)
{
    // fmod keeps the sign of its input, so -90 degrees stays -90 until the added turn makes it
    // 270. A tiny negative angle can round up to exactly 2 pi, so both ends of the range can
    // occur.
    float r = std::fmod(angle, kTwoPi);
    if (r < 0)
        r += kTwoPi;
    if (r > kTwoPi)
        r -= kTwoPi;
    return r;
}

// Rounding can carry a unit vector's component a little beyond 1.
float ClampedAsin(float x)
{
    return std::asin(std::min(1.0f, std::max(-1.0f, x)));
}

void SetColor(float* color, float r, float g, float b)
{
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = 1;
}
} // namespace

float ForwardAngle(float a, float b)
{
    const float wa = Wrap(a), wb = Wrap(b);
    // A smaller end angle means the way crosses zero: from 350 to 10 degrees gives 10 - 350 + 360
    // = 20. Equal angles give 0, not a full turn.
    return wb < wa ? wb - wa + kTwoPi : wb - wa;
}

void FogController::RegisterTuning(TuningControl& tuning, const std::string& prefix)
{
    // The eight entries must exist before a link calls SetKey, which ignores an index beyond the
    // vector.
    keys.assign(kKeyCount, FogKey());
    const void* owner = m_TuningLinks.Tag(tuning);
    tuning.AddParameterLink(
        prefix + ".StartAngle", [this](float degrees) { SetStartAngle(degrees); }, owner);
    for (int i = 0; i < kKeyCount; ++i)
    {
        const int d = 45 * i;
        const std::string key = prefix + ".Points." + std::to_string(d) + ".";
        tuning.AddParameterLink(
            key + "R", key + "G", key + "B", key + "Density",
            [this, i, d](float r, float g, float b, float density)
            { SetKey(i, static_cast<float>(d), r, g, b, density); },
            owner);
    }
    typedef void (FogController::*RangeSetter)(float, float, float, float, float);
    const struct
    {
        const char* branch;
        RangeSetter set;
        float* density;
    } ranges[] = {
        {".HorizHiAngle.", &FogController::SetHorizHiAngle, &aboveDensity},
        {".HorizLowAngle.", &FogController::SetHorizLowAngle, &belowDensity},
    };
    for (const auto& range : ranges)
    {
        const std::string branch = prefix + range.branch;
        // The table is local to this call, so the links capture copies of the setter and the
        // density pointer.
        const RangeSetter set = range.set;
        float* density = range.density;
        tuning.AddParameterLink(
            branch + "MinAngle", branch + "MaxAngle", branch + "Color.R", branch + "Color.G",
            branch + "Color.B",
            [this, set](float minDegrees, float maxDegrees, float r, float g, float b)
            { (this->*set)(minDegrees, maxDegrees, r, g, b); },
            owner);
        tuning.AddParameterLink(
            branch + "Density", [density](float value) { *density = value; }, owner);
    }
}

void FogController::SetStartAngle(float degrees)
{
    startAngle = degrees * kRadiansPerDegree;
    // With a start of 90 degrees, key 7 comes to 90 + 315 = 405, wrapped to 45, so the angles need
    // not rise with the index.
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i].angle = Wrap(startAngle + i * kQuarterPi);
}

void FogController::SetKey(int index, float degrees, float r, float g, float b, float density)
{
    if (index < 0 || index >= static_cast<int>(keys.size()))
        return;
    FogKey& key = keys[index];
    key.angle = Wrap(degrees * kRadiansPerDegree + startAngle);
    SetColor(key.color, r, g, b);
    key.density = density;
}

void FogController::SetHorizHiAngle(float minDegrees, float maxDegrees, float r, float g, float b)
{
    aboveMinAngle = minDegrees * kRadiansPerDegree;
    aboveMaxAngle = maxDegrees * kRadiansPerDegree;
    SetColor(aboveColor, r, g, b);
}

void FogController::SetHorizLowAngle(float minDegrees, float maxDegrees, float r, float g, float b)
{
    belowMinAngle = minDegrees * kRadiansPerDegree;
    belowMaxAngle = maxDegrees * kRadiansPerDegree;
    SetColor(belowColor, r, g, b);
}

void FogController::GetViewAngles(float* yaw, float* pitch)
{
    float yawValue = 0, pitchValue = 0;
    if (camera)
    {
        camera->UpdateView();
        const float x = camera->view._13, y = camera->view._23, z = camera->view._33;
        // Straight up or down has no heading.
        if (x != 0 || y != 0)
        {
            // The sine of the heading fits two directions, and the sign of x picks one. Looking
            // along -x gives a = 0, then -(pi - 0), which wraps to pi; looking along +y gives -90,
            // wrapped to 270 degrees.
            const float a = ClampedAsin(y / std::sqrt(x * x + y * y));
            yawValue = Wrap(-(x >= 0 ? a : kPi - a));
        }
        pitchValue = -ClampedAsin(z);
        if (std::isnan(pitchValue))
            pitchValue = 0;
    }
    if (yaw)
        *yaw = yawValue;
    if (pitch)
        *pitch = pitchValue;
}

void FogController::Update(float yaw, float pitch)
{
    if (keys.size() != kKeyCount)
        return;
    // The arc from key i - 1 to key i that holds the yaw; the one from key 7 back to key 0 when
    // none of the others does.
    int from = kKeyCount - 1, to = 0;
    for (int i = 1; i < kKeyCount; ++i)
    {
        const float a0 = keys[i - 1].angle;
        float a1 = keys[i].angle;
        // An arc across zero is unrolled past a full turn, and the yaw is then also tried one turn
        // on. An arc from 325 to 10 degrees becomes 325 to 370, and a yaw of 5 is found in it as
        // 365.
        if (a1 < a0)
            a1 += kTwoPi;
        if ((a0 <= yaw && yaw <= a1) || (a0 <= yaw + kTwoPi && yaw + kTwoPi <= a1))
        {
            from = i - 1;
            to = i;
            break;
        }
    }
    const FogKey &k0 = keys[from], &k1 = keys[to];
    const float span = ForwardAngle(k0.angle, k1.angle);
    // For that same arc and yaw, t is 40 / 45, about 0.89. Two keys at one angle have no span to
    // divide by, so the first one's values are used.
    const float t = span > 0 ? ForwardAngle(k0.angle, yaw) / span : 0;
    float color[4];
    for (int c = 0; c < 4; ++c)
        color[c] = (1 - t) * k0.color[c] + t * k1.color[c];
    float density = (1 - t) * k0.density + t * k1.density;

    // Equal minimum and maximum angles: the full target once the minimum is passed.
    const auto blend = [](float beyond, float span)
    { return span != 0 ? std::min(1.0f, beyond / span) : 1.0f; };
    float v = 0;
    const float* targetColor = aboveColor;
    float targetDensity = aboveDensity;
    // Upward pitch is negative, hence the flipped signs. With a range of 10 to 50 degrees, a pitch
    // of -30 gives (30 - 10) / 40 = 0.5. Between the two minimums v stays 0 and the horizon mix is
    // kept.
    if (pitch < -aboveMinAngle)
    {
        v = blend(-pitch - aboveMinAngle, aboveMaxAngle - aboveMinAngle);
    }
    else if (pitch > belowMinAngle)
    {
        v = blend(pitch - belowMinAngle, belowMaxAngle - belowMinAngle);
        targetColor = belowColor;
        targetDensity = belowDensity;
    }
    for (int c = 0; c < 4; ++c)
        resultColor[c] = (1 - v) * color[c] + v * targetColor[c];
    resultDensity = (1 - v) * density + v * targetDensity;
}
