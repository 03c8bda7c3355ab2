// What the camera selector's tests build on: pack cameras on key paths, a scripted random
// source, and the testing mode's clock, which moves only when a test sets it.
#pragma once

#include "Scene/Camera.h"
#include "ScenePack/Scene.pb.h"
#include "Utils/RandomSelector.h"
#include "Utils/Timer.h"

#include <d3dx9math.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace SelectorFixture
{
// A pack camera with a perspective projection of the vertical field of view fov whose keys,
// a thirtieth of a second apart, stand at the points; its range spans the keys.
inline std::unique_ptr<Camera> PackCamera(const std::string& name,
                                          const std::vector<D3DXVECTOR3>& points, float fov = 1.0f)
{
    ScenePack::Camera message;
    ScenePack::ObjectProperties& object = *message.mutable_object();
    object.set_name(name);
    object.set_animtimestart(0);
    object.set_animtimeend(points.empty() ? 0 : static_cast<int>((points.size() - 1) * 100 / 3));
    for (size_t k = 0; k < points.size(); ++k)
    {
        ScenePack::MatrixFrame* frame = object.add_matrixframe();
        frame->set_time(static_cast<int>(k * 100 / 3));
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, points[k].x, points[k].y, points[k].z);
        for (int v = 0; v < 16; ++v)
            frame->mutable_matrix()->add_values(m.m[v / 4][v % 4]);
    }
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, fov, 1.5f, 1.0f, 100.0f);
    for (int v = 0; v < 16; ++v)
        message.mutable_projectionmatrix()->add_values(projection.m[v / 4][v % 4]);
    return std::make_unique<Camera>(message);
}

// A camera on a straight path of 31 keys, one second long.
inline std::unique_ptr<Camera> PathCamera(const std::string& name)
{
    std::vector<D3DXVECTOR3> points;
    for (int k = 0; k <= 30; ++k)
        points.emplace_back(float(k), 0, 0);
    return PackCamera(name, points);
}

// Replaces the random source for its life: the values in order, then 0 for ever.
class ScriptedRandom
{
public:
    explicit ScriptedRandom(std::vector<int> values) : m_Values(std::move(values))
    {
        SetRandomSource([this] { return m_Next < m_Values.size() ? m_Values[m_Next++] : 0; });
    }
    ~ScriptedRandom() { SetRandomSource(nullptr); }
    ScriptedRandom(const ScriptedRandom&) = delete;
    ScriptedRandom& operator=(const ScriptedRandom&) = delete;

    size_t Used() const { return m_Next; }

private:
    std::vector<int> m_Values;
    size_t m_Next = 0;
};

// The clock is the testing mode's, at 0; the objects a test makes follow it.
class ClockTest : public ::testing::Test
{
protected:
    ClockTest()
    {
        g_TimeMode = 1;
        SetClock(0);
    }
    static void SetClock(double seconds) { GetGlobalTimer()->SetTime(static_cast<float>(seconds)); }

    // Lets the selector's shot on screen run out and takes the next.
    template <class Selector> Camera* NextShot(Selector& selector)
    {
        m_Now += selector.GetShotDuration() + 0.25;
        SetClock(m_Now);
        return selector.Update();
    }

    double m_Now = 0;
};
} // namespace SelectorFixture
