// What the traffic tests build on: a scene without a device, road segments of route objects at
// given points, routes through them, and a car model tree -- axles, body, rear lights, a headlight
// halo and beam, wheels whose meshes give their diameters -- for the cars to clone.
// RoadSceneTest: the same without a device for the car system: the whole road table's lane
// objects, models and kinds, with the traffic's generator reseeded and its camera cleared.
#pragma once

#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "ScenePack/Scene.pb.h"
#include "city/Car.h"
#include "city/CarPath.h"
#include "city/CarSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace TrafficFixture
{
inline D3DXMATRIX Translation(const D3DXVECTOR3& p)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, p.x, p.y, p.z);
    return m;
}

inline D3DXVECTOR3 WorldPosition(const Object& object)
{
    return D3DXVECTOR3(object.world._41, object.world._42, object.world._43);
}

inline void ExpectVectorNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual,
                             float tolerance, const std::string& what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

inline bool IsFinite(const D3DXMATRIX& m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(static_cast<const float*>(m)[i]))
            return false;
    return true;
}

// A mesh without a device whose box spans the given x extent about its centre.
inline Mesh* BoxXMesh(GeomObject* owner, float extent)
{
    const float h = extent / 2;
    const float positions[] = {-h, -0.1f, -0.1f, h, 0.1f, 0.1f, 0, 0.1f, -0.1f};
    const uint16_t faces[] = {0, 1, 2};
    ScenePack::Mesh message;
    message.set_vertexformat(static_cast<int32_t>(D3DFVF_XYZ));
    message.set_numvertices(3);
    message.set_vertices(std::string(reinterpret_cast<const char*>(positions), sizeof(positions)));
    message.set_numindices(3);
    message.set_indices(std::string(reinterpret_cast<const char*>(faces), sizeof(faces)));
    return new Mesh(message, nullptr, owner, 0, false);
}

struct CarModel
{
    float wheelbase = 2.5f;
    // Each wheel's first mesh has this x extent; negative: the wheels have no mesh.
    float wheelDiameter = 0.6f;
    bool withRearAxle = true;
    bool withBody = true;
};

// Owns its scene's objects; world matrices are up to date after each Add. No camera turns the
// rear lights, which are billboards, whatever camera an earlier test left published.
class TrafficTest : public ::testing::Test
{
protected:
    TrafficTest() { SetBillboardCamera(nullptr); }

    GeomObject* AddObject(const std::string& name, const D3DXMATRIX& local,
                          Object* parent = nullptr)
    {
        GeomObject* object = new GeomObject(name);
        object->local = local;
        if (parent)
            Object::AddChild(parent, object);
        scene.AddObject(object);
        scene.GetRoot()->UpdateTree();
        return object;
    }

    // Objects "Instance%03d#" + name at the points, numbered from 1, as one segment.
    CarPathSegment& AddSegment(const std::string& name, const std::vector<D3DXVECTOR3>& points)
    {
        CarPathSegment& segment = segments[name];
        segment.name = name;
        for (size_t i = 0; i < points.size(); ++i)
        {
            char number[8];
            snprintf(number, sizeof(number), "%03u", static_cast<unsigned>(i + 1));
            segment.objects.push_back(
                AddObject("Instance" + std::string(number) + "#" + name, Translation(points[i])));
        }
        return segment;
    }

    // Points every `step` along the line from `from` in `direction`, `count` of them.
    static std::vector<D3DXVECTOR3> Line(const D3DXVECTOR3& from, const D3DXVECTOR3& direction,
                                         float step, int count)
    {
        std::vector<D3DXVECTOR3> points;
        for (int i = 0; i < count; ++i)
            points.push_back(from + direction * (step * static_cast<float>(i)));
        return points;
    }

    std::shared_ptr<CarPath> MakeRoute(const std::vector<std::string>& names)
    {
        std::vector<CarPathSegment*> chain;
        for (const std::string& name : names)
            chain.push_back(&segments[name]);
        auto route = std::make_shared<CarPath>();
        route->Init(chain);
        return route;
    }

    // "<model>_FA" > "<model>" (body) > its two rear lights (y scale 0.5), a headlight halo and
    // a beam; "<model>_RA" and the four wheels under the front axle. The car faces +x.
    void AddCarModel(const std::string& model, const CarModel& shape = CarModel())
    {
        GeomObject* front = AddObject(model + "_FA", Translation(D3DXVECTOR3(0, 0, 0)));
        if (shape.withBody)
        {
            GeomObject* body = AddObject(model, Translation(D3DXVECTOR3(0, 0, 0.5f)), front);
            D3DXMATRIX flat;
            D3DXMatrixScaling(&flat, 1, 0.5f, 1);
            for (const char* side : {"L", "R"})
                AddObject("bb2_" + model + "_Halo_back_" + side,
                          flat * Translation(D3DXVECTOR3(-shape.wheelbase - 0.5f, 0.5f, 0.2f)),
                          body);
            AddObject("bb2_" + model + "_Halo_front", Translation(D3DXVECTOR3(1, 0, 0)), body);
            AddObject(model + "_beam_L", Translation(D3DXVECTOR3(1, 0, 0)), body);
        }
        if (shape.withRearAxle)
            AddObject(model + "_RA", Translation(D3DXVECTOR3(-shape.wheelbase, 0, 0)), front);
        const struct
        {
            const char* name;
            float x, y;
        } wheels[] = {{"FL", 0, 0.8f}, {"FR", 0, -0.8f}, {"RL", -1, 0.8f}, {"RR", -1, -0.8f}};
        // The wheels spin about their own z axis, which lies along the axle.
        D3DXMATRIX upright;
        D3DXMatrixRotationX(&upright, 1.5707964f);
        for (const auto& w : wheels)
        {
            GeomObject* wheel = AddObject(
                model + "_wheel_" + w.name,
                upright * Translation(D3DXVECTOR3(w.x * shape.wheelbase, w.y, 0.3f)), front);
            if (shape.wheelDiameter >= 0)
                wheel->meshes.emplace_back(BoxXMesh(wheel, shape.wheelDiameter));
        }
    }

    std::shared_ptr<Car> MakeCar(const std::string& model, bool parked = false)
    {
        CarKind kind;
        kind.name = "Car";
        auto car = std::make_shared<Car>();
        if (!car->Init(&scene, model, kind, parked))
            return nullptr;
        return car;
    }

    Scene scene{nullptr};
    std::map<std::string, CarPathSegment> segments;
};
} // namespace TrafficFixture

class RoadSceneTest : public ::testing::Test
{
protected:
    RoadSceneTest() { SetBillboardCamera(nullptr); }

    void SetUp() override
    {
        g_TrafficRandom.seed(7);
        m_System.SetCamera(nullptr, false);
    }
    void TearDown() override { m_System.SetCamera(nullptr, false); }

    GeomObject* AddObject(const std::string& name, const D3DXVECTOR3& at = {0, 0, 0})
    {
        auto* object = new GeomObject(name);
        D3DXMatrixTranslation(&object->local, at.x, at.y, at.z);
        object->world = object->local;
        m_Scene.AddObject(object);
        return object;
    }

    // Two lane points for every segment of the road table but the skipped ones, each segment a
    // short piece of its own.
    void AddLaneObjects(const std::set<int>& skipped = {})
    {
        for (const CarSegmentRow& row : CarSegmentTable())
        {
            if (skipped.count(row.number))
                continue;
            const float x = 20.0f * row.number;
            AddLanePoint(row.number, 1, {x, 0, 0});
            AddLanePoint(row.number, 2, {x + 10, 0, 0});
        }
    }

    // One straight road along +x from the origin: the segments in a row, 30 long each, a point
    // every 5.
    void AddStraightRoad(const std::vector<int>& numbers)
    {
        for (size_t n = 0; n < numbers.size(); ++n)
            for (int i = 0; i < 6; ++i)
                AddLanePoint(numbers[n], i + 1, {30.0f * n + 5.0f * i, 0, 0});
    }

    GeomObject* AddLanePoint(int segment, int instance, const D3DXVECTOR3& at)
    {
        char name[64];
        snprintf(name, sizeof(name), "Instance%d#%s", instance, CarSegmentName(segment).c_str());
        return AddObject(name, at);
    }

    // A car model as the packs hold one: the front axle under the scene's root, the rear axle
    // 2.5 behind it and the body below the front axle.
    void AddCarModel(const std::string& model)
    {
        GeomObject* front = AddObject(model + "_FA");
        Object::AddChild(m_Scene.GetRoot(), front);
        Object::AddChild(front, AddObject(model + "_RA", {-2.5f, 0, 0}));
        Object::AddChild(front, AddObject(model));
    }

    // A kind of the system with one model of its own name.
    CarKind& AddKind(const std::string& name, uint64_t moving)
    {
        AddCarModel(name);
        m_System.kinds.emplace_back();
        CarKind& kind = m_System.kinds.back();
        kind.name = name;
        kind.models.Add(name);
        kind.movingCount = moving;
        return kind;
    }

    Scene m_Scene{nullptr};
    CarSystem m_System;
};
