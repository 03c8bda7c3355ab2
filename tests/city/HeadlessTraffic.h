// The town's traffic without a device: the generated main pack and vehicles' pack in a scene, the
// car kinds filled as the city fills them, the car system started and warmed up, and a still
// camera over the first main crossing that the traffic tests its view against. Frames run on the
// testing-mode clock, 25 a second.
#pragma once

#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/Storage.h"
#include "Utils/TuningControl.h"
#include "city/CarPopulation.h"
#include "city/CarSystem.h"

#include <d3dx9math.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>
#include <memory>
#include <string>

namespace TrafficGeometry
{
struct Footprint
{
    D3DXVECTOR2 centre, along, across;
    float halfLength = 0, halfWidth = 0;
};

inline D3DXVECTOR2 Flat(const float* p)
{
    return D3DXVECTOR2(p[0], p[1]);
}

inline float Dot(const D3DXVECTOR2& a, const D3DXVECTOR2& b)
{
    return a.x * b.x + a.y * b.y;
}

// From the front axle and a margin ahead to the rear axle and a margin behind, a car's width
// across.
inline Footprint FootprintOf(const Car& car)
{
    const D3DXVECTOR2 front = Flat(car.frontAxle->GetWorldPosition());
    const D3DXVECTOR2 rear = Flat(car.rearAxle->GetWorldPosition());
    D3DXVECTOR2 along = front - rear;
    const float length = D3DXVec2Length(&along);
    along = length > 0 ? along / length : D3DXVECTOR2(1, 0);
    Footprint f;
    f.along = along;
    f.across = D3DXVECTOR2(-along.y, along.x);
    f.halfLength = length / 2 + car.margin;
    f.halfWidth = car.halfWidth;
    f.centre = (front + rear) / 2;
    return f;
}

inline float Reach(const Footprint& f, const D3DXVECTOR2& axis)
{
    return f.halfLength * std::fabs(Dot(f.along, axis)) +
           f.halfWidth * std::fabs(Dot(f.across, axis));
}

// Separating axes of two rectangles.
inline bool Overlap(const Footprint& a, const Footprint& b)
{
    const D3DXVECTOR2 between = b.centre - a.centre;
    for (const D3DXVECTOR2& axis : {a.along, a.across, b.along, b.across})
    {
        if (std::fabs(Dot(between, axis)) > Reach(a, axis) + Reach(b, axis))
            return false;
    }
    return true;
}

inline std::vector<D3DXVECTOR2> SegmentLine(const CarSystem& system, int number)
{
    std::vector<D3DXVECTOR2> line;
    auto found = system.segments.find(CarSegmentName(number));
    if (found == system.segments.end())
        return line;
    for (GeomObject* object : found->second.objects)
        line.push_back(Flat(object->GetWorldPosition()));
    return line;
}

inline bool Intersect(const D3DXVECTOR2& p, const D3DXVECTOR2& p2, const D3DXVECTOR2& q,
                      const D3DXVECTOR2& q2, D3DXVECTOR2* at)
{
    const D3DXVECTOR2 d = p2 - p, e = q2 - q, w = q - p;
    const float den = d.x * e.y - d.y * e.x;
    if (std::fabs(den) < 1e-6f)
        return false;
    const float t = (w.x * e.y - w.y * e.x) / den, u = (w.x * d.y - w.y * d.x) / den;
    if (t < 0 || t > 1 || u < 0 || u > 1)
        return false;
    *at = p + d * t;
    return true;
}

// Where the lanes of the crossing table meet: where they cross, or where the merging pair ends.
inline std::vector<D3DXVECTOR2> CrossingPoints(const CarSystem& system)
{
    std::vector<D3DXVECTOR2> points;
    for (const auto& pair : CarCrossingTable())
    {
        const auto a = SegmentLine(system, pair.first), b = SegmentLine(system, pair.second);
        bool crossed = false;
        for (size_t i = 1; i < a.size(); ++i)
        {
            for (size_t j = 1; j < b.size(); ++j)
            {
                D3DXVECTOR2 at;
                if (Intersect(a[i - 1], a[i], b[j - 1], b[j], &at))
                {
                    points.push_back(at);
                    crossed = true;
                }
            }
        }
        if (!crossed && !a.empty())
            points.push_back(a.back());
    }
    return points;
}

inline bool NearAny(const D3DXVECTOR2& p, const std::vector<D3DXVECTOR2>& points, float reach)
{
    for (const D3DXVECTOR2& q : points)
    {
        const D3DXVECTOR2 d = p - q;
        if (D3DXVec2Length(&d) < reach)
            return true;
    }
    return false;
}

// The pairs of cars on the roads whose footprints overlap within reach of a crossing.
inline int CountContacts(const CarSystem& system, const std::vector<D3DXVECTOR2>& crossings,
                         float reach = 10)
{
    int contacts = 0;
    for (size_t i = 0; i < system.cars.size(); ++i)
    {
        const Car& car = *system.cars[i];
        if (!car.route)
            continue;
        for (size_t j = i + 1; j < system.cars.size(); ++j)
        {
            const Car& other = *system.cars[j];
            if (!other.route)
                continue;
            const Footprint a = FootprintOf(car), b = FootprintOf(other);
            if (Overlap(a, b) &&
                (NearAny(a.centre, crossings, reach) || NearAny(b.centre, crossings, reach)))
                ++contacts;
        }
    }
    return contacts;
}
} // namespace TrafficGeometry

class HeadlessTraffic
{
public:
    static constexpr float kFrame = 0.04f;

    // The generated city's directory, where the build writes its packs.
    static std::string CityDirectory() { return COPPERGLEN_CITY_DIR; }

    HeadlessTraffic() : camera(new Camera("Traffic_test_camera"))
    {
        disk.SetRootDirectory(CityDirectory());
        Storage::CMainStorage::GetInstance().AddStorage(&disk, true);
    }
    ~HeadlessTraffic()
    {
        // The traffic's camera is process-wide: the next test starts without it.
        system.reset();
        CarSystem().SetCamera(nullptr, false);
        Storage::CMainStorage::GetInstance().RemoveStorage(&disk);
    }

    // Loads the packs and starts the traffic with numCars moving cars; false when a pack is
    // missing.
    bool Start(float numCars = 11, unsigned seed = 1)
    {
        g_TrafficRandom.seed(seed);
        std::srand(seed);
        if (!scene.Load("CopperGlen.SSS", nullptr) || !scene.Load("Vehicles.SSS", nullptr))
            return false;
        scene.AddObject(camera);
        PlaceCamera();
        scene.GetRoot()->UpdateTree();
        tuning.GetValue("CarSystem.numCars", numCars);
        const auto models = PopulateCarKinds(scene, tuning, *system, nullptr);
        HideCarModels(scene, models);
        system->Init(&scene);
        system->RegisterTuning(&tuning, "CarSystem");
        HideCarModels(scene, models);
        camera->UpdateView();
        system->SetCamera(camera, true);
        return true;
    }

    void WarmUp() { WarmUpTraffic(*system, scene); }

    // One testing-mode frame: the elapsed time, the fixed step the global clock's speed gives.
    void Frame()
    {
        system->Update(kFrame, 0.0f);
        scene.GetRoot()->UpdateTree();
    }

    Storage::CDiskStorage disk;
    Scene scene{nullptr};
    TuningControl tuning;
    std::unique_ptr<CarSystem> system = std::make_unique<CarSystem>();
    // Owned by the scene once added.
    Camera* camera;

private:
    // High over the south-west of the first main crossing, looking down at it.
    void PlaceCamera()
    {
        const D3DXVECTOR3 eye(-40, -40, 40), at(0, 0, 0), up(0, 0, 1);
        D3DXMATRIX view;
        D3DXMatrixLookAtRH(&view, &eye, &at, &up);
        D3DXMatrixInverse(&camera->local, nullptr, &view);
        camera->fov = D3DX_PI / 3;
        camera->aspect = 16.0f / 9.0f;
        camera->nearPlane = 1;
        camera->farPlane = 400;
        camera->UpdateProjection();
    }
};
