// Car: a vehicle's clone of its model, its placement on a route, its speed law and one motion
// step -- towed-axle heading, slope pitch, body tilt, steered and rolling wheels, rear lights.
#include "city/Car.h"

#include "Scene/GeomObject.h"
#include "Scene/RenderQueue.h"
#include "Scene/Scene.h"
#include "Utils/TuningControl.h"
#include "Utils/Utils.h"
#include "city/CarEngineSound.h"
#include "city/CarSystem.h"
#include "city/Crosswalk.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <regex>

// Gives a traffic car its scene objects and moves them along a route in time steps. Init clones a
// model's tree, finds the parts by name and keeps their rest transforms; SetRoute then stands the
// car at the route's start, and Move carries out the steps from there. Within a step the speed is
// settled first, then Advance places the root from the new distance, and the wheels and the body
// tilt follow from that. The steps share the front axle's route distance, the speed and the state.
// None of these methods sets Driving, so a car stays put until its user does.
SetObjectVisibleFunction g_SetObjectVisible;

namespace
{
const float kStill = 0.01f;
const float kHalted = 0.001f;
const float kSpeedEpsilon = 1.1920929e-7f;
// acos of a direction change, in units of 15 degrees.
const float kPerFifteenDegrees = 3.8197186f;
const float kFollowingGap = 3.0f;
const float kHiddenDepth = -1000.0f;

uint64_t g_NextCarId = 1;

D3DXVECTOR3 WorldPosition(const Object& object)
{
    const float* p = object.GetWorldPosition();
    return D3DXVECTOR3(p[0], p[1], p[2]);
}

// A zero vector stays zero instead of turning into NaN.
D3DXVECTOR3 Unit(const D3DXVECTOR3& v)
{
    const float length = D3DXVec3Length(&v);
    return length > 0 ? v / length : D3DXVECTOR3(0, 0, 0);
}

// The angle about +Z from a to b, both seen from above.
float SignedAngle(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    // Height is dropped, so a slope does not change the angle. From (1, 0) to (0, 1) gives
    // atan2(1, 0), a quarter turn; a zero vector gives 0.
    const D3DXVECTOR3 p = Unit(D3DXVECTOR3(a.x, a.y, 0));
    const D3DXVECTOR3 q = Unit(D3DXVECTOR3(b.x, b.y, 0));
    return std::atan2(p.x * q.y - p.y * q.x, p.x * q.x + p.y * q.y);
}

float Clamp(float value, float low, float high)
{
    return std::min(std::max(value, low), high);
}

D3DXMATRIX RotationX(float angle)
{
    D3DXMATRIX m;
    D3DXMatrixRotationX(&m, angle);
    return m;
}

D3DXMATRIX RotationY(float angle)
{
    D3DXMATRIX m;
    D3DXMatrixRotationY(&m, angle);
    return m;
}

D3DXMATRIX RotationZ(float angle)
{
    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, angle);
    return m;
}

D3DXMATRIX Translation(const D3DXVECTOR3& p)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, p.x, p.y, p.z);
    return m;
}

// A frozen object would keep its old world matrix at the next tree update.
void SetLocal(Object& object, const D3DXMATRIX& local)
{
    object.local = local;
    if (object.frozen)
        object.ResetRecursive();
}

void UpdateWorldFromParent(Object& object)
{
    // The parent's world matrix must already be current, because it is read here and not
    // recomputed.
    object.UpdateWorld(object.parent ? object.parent->world : IdentityMatrix());
}

GeomObject* FindGeomObject(Scene& scene, const std::string& name)
{
    return static_cast<GeomObject*>(scene.GetObject(name, ObjectType::GeomObject));
}

// The diameter a wheel rolls with: its first mesh's x extent; 0 when it cannot roll.
float WheelSize(const GeomObject& wheel)
{
    if (wheel.GetNumMeshes() == 0)
        return 0;
    const Mesh* mesh = wheel.GetMesh(0);
    const float size = mesh->GetBoundsMax().x - mesh->GetBoundsMin().x;
    return std::isfinite(size) && size > 0 ? size : 0;
}

// Parked cars carry no lights: their halos and beams leave the tree and the queue.
void RemoveLights(Scene& scene, GeomObject& root)
{
    static const std::regex lights("bb2_.*?_Halo.*|.*?_beam_.*");
    // The matches are collected first, because removing children during the walk would change the
    // lists being walked.
    std::vector<GeomObject*> found;
    root.ForEachDescendant(
        [&found](Object* object)
        {
            if (object->GetType() == ObjectType::GeomObject &&
                std::regex_match(object->name, lights))
                found.push_back(static_cast<GeomObject*>(object));
        });
    for (GeomObject* light : found)
    {
        RemoveFromRenderQueue(scene.GetRenderQueue(), *light);
        if (light->parent)
            light->parent->RemoveChild(light);
    }
}
} // namespace

void SetObjectVisibleDefault(GeomObject* object, bool visible)
{
    if (object)
        object->SetVisible(visible, true);
}

void SetCarObjectVisible(GeomObject* object, bool visible)
{
    // A hook that is set replaces the default completely, so it has to show or hide the object
    // itself.
    if (g_SetObjectVisible)
        g_SetObjectVisible(object, visible);
    else
        SetObjectVisibleDefault(object, visible);
}

void CarSmoother::Step(float target, float rate)
{
    // The step has a fixed size, so current ends up swinging around the target by a tenth of the
    // rate. From rest, with target 0.02 and rate 0.016, current becomes 0.0016 and value 0.00016.
    // The second smoothing works per call, whatever the rate is.
    current += current <= target ? 0.1f * rate : -0.1f * rate;
    value = 0.9f * value + 0.1f * current;
}

Car::Car() : id(g_NextCarId++), maxSpeed(5.0f + static_cast<float>(rand()) / 32767.0f)
{
    // D3DXMATRIX has no initial values of its own, so the rest transforms start as identity.
    D3DXMatrixIdentity(&bodyRestLocal);
    for (CarWheel& wheel : wheels)
        D3DXMatrixIdentity(&wheel.restLocal);
}

// Defined here because the header only forward-declares CarEngineSound, and its unique_ptr needs
// the complete type to delete it.
Car::~Car() = default;

bool Car::Init(Scene* scene, const std::string& model, const CarKind& kind, bool parked)
{
    if (!scene || model.empty())
        return false;
    kindName = kind.name;
    GeomObject* source = FindGeomObject(*scene, model + "_FA");
    if (!source)
        return false;
    // The id keeps the names of clones of one model apart: car 7 gets "_CarClone_07", or
    // "_CarCloneStatic_07" when parked. The lookups below rely on this suffix to find the clone's
    // parts and not the model's.
    const std::string suffix =
        FormatString("_CarClone%s_%02lu", parked ? "Static" : "", static_cast<unsigned long>(id));
    GeomObject* clone = GeomObject::Clone(source, suffix, scene, nullptr, false, true, true);
    if (!clone)
        return false;
    frontAxle = FindGeomObject(*scene, model + "_FA" + suffix);
    rearAxle = FindGeomObject(*scene, model + "_RA" + suffix);
    body = FindGeomObject(*scene, model + suffix);
    if (!frontAxle || !rearAxle || !body)
    {
        // The clone would stand in for the model where the model stands.
        SetCarObjectVisible(clone, false);
        return false;
    }
    bodyRestLocal = body->local;
    const D3DXVECTOR3 axles = WorldPosition(*frontAxle) - WorldPosition(*rearAxle);
    wheelbase = D3DXVec3Length(&axles);

    // The order must match kFrontLeft to kRearRight, since UpdateWheels picks the steered wheels
    // by index. A wheel the model lacks stays null and is skipped there.
    const char* const wheelNames[4] = {"_wheel_FL", "_wheel_FR", "_wheel_RL", "_wheel_RR"};
    for (size_t i = 0; i < 4; ++i)
    {
        CarWheel& wheel = wheels[i];
        wheel.object = FindGeomObject(*scene, model + wheelNames[i] + suffix);
        if (!wheel.object)
            continue;
        wheel.restLocal = wheel.object->local;
        wheel.lastPosition = WorldPosition(*wheel.object);
    }

    if (parked)
        RemoveLights(*scene, *frontAxle);
    static const std::regex rearLight("bb2_.*?_Halo_back.*");
    // Only direct children of the body are looked at; a light deeper in the tree is not scaled.
    for (Object* child : body->children)
        if (child->GetType() == ObjectType::GeomObject && std::regex_match(child->name, rearLight))
            rearLights.push_back(static_cast<GeomObject*>(child));
    return true;
}

void Car::RegisterTuning(TuningControl& tuning, const std::string& branch, const void* owner)
{
    const std::string scale = branch + ".Cars.RearLights.Scale";
    const std::string scaleStopped = branch + ".Cars.RearLights.ScaleStopped";
    tuning.GetValue(scale, rearLightScale);
    tuning.GetValue(scaleStopped, rearLightScaleStopped);
    // The link holds a bare this, so the car must outlive it.
    tuning.AddParameterLink(
        scale, scaleStopped,
        [this](float driving, float stopped)
        {
            rearLightScale = driving;
            rearLightScaleStopped = stopped;
        },
        owner);
}

void Car::Hide()
{
    // The car leaves its route's set while route still points to the old one; SetRoute assigns the
    // new route after this.
    if (route)
        route->RemoveCar(this);
    carAhead.reset();
    SetCarObjectVisible(frontAxle, false);
    PlaceFrontAxle(Translation(D3DXVECTOR3(0, 0, kHiddenDepth)));
}

void Car::SetRoute(const std::shared_ptr<CarPath>& newRoute)
{
    Hide();
    route = newRoute;
    if (!route)
        return;
    SetCarObjectVisible(frontAxle, true);
    const float length = RouteLength();
    // The front axle starts one wheelbase in, which puts the rear axle at the route's beginning.
    // On a route shorter than that the front axle starts at the end, and the next Move returns
    // false.
    distance = std::min(wheelbase, length);
    speed = 0;
    targetSpeed = 0;
    state = CarState::Stopped;
    const D3DXVECTOR3 front = PointAt(distance).position;
    const D3DXVECTOR3 rear = PointAt(distance - wheelbase).position;
    PlaceFrontAxle(RotationZ(SignedAngle(D3DXVECTOR3(1, 0, 0), front - rear)) * Translation(front));
}

bool Car::Move(float dt)
{
    if (!route || !(distance < RouteLength()))
        return false;
    if (carAhead && carAhead->state != CarState::Driving &&
        BrakingDistance() < DistanceTo(*carAhead) + kFollowingGap)
        StartBraking();
    UpdateSpeedFactor();
    UpdateSpeed(dt);
    ScaleRearLights();
    // Advance sets steer, which the roll below uses, so the tilt has to come after it. A standing
    // car also gets past this point, and its tilt settles.
    if (!Advance(dt))
        return false;
    pitchTilt.Step(currentAcceleration * 0.01f, dt);
    rollTilt.Step(speed * steer * 0.1f, dt);
    // With row vectors the left factor acts first: the body tilts about its own axes and then
    // takes its rest placement.
    if (body)
        SetLocal(*body, RotationY(rollTilt.value) * RotationX(pitchTilt.value) * bodyRestLocal);
    return true;
}

void Car::UpdateSpeedFactor()
{
    if (state == CarState::Braking)
    {
        // Braking ends in Stopped once the speed is almost gone. The bend factor does not matter
        // meanwhile, because the target speed is 0.
        if (speed < kHalted)
            state = CarState::Stopped;
        return;
    }
    // Near the route's end the samples would run past it, so the last factor is kept.
    if (state == CarState::Stopped || speed < kStill || distance + 11.0f >= RouteLength())
        return;
    const D3DXVECTOR3 here = PointAt(distance).direction;
    const D3DXVECTOR3 next = PointAt(distance + 1.0f).direction;
    const D3DXVECTOR3 ahead = PointAt(distance + 10.0f).direction;
    const D3DXVECTOR3 beyond = PointAt(distance + 11.0f).direction;
    // The smaller dot product belongs to the sharper bend, either here or 10 units ahead, so the
    // car slows before it gets there.
    const float c = std::min(D3DXVec3Dot(&ahead, &beyond), D3DXVec3Dot(&here, &next));
    // Rounding can carry the product of unit vectors a little beyond 1.
    const float a = std::acos(Clamp(c, -1.0f, 1.0f)) * kPerFifteenDegrees;
    // This is 1 - 0.67a: a straight road gives 1, a change of 7.5 degrees 0.665 and one of 15
    // degrees 0.33. The floor of 0.25 keeps the car rolling through sharper bends.
    speedFactor = Clamp(a * 0.33f + (1.0f - a), 0.25f, 1.0f);
}

void Car::UpdateSpeed(float dt)
{
    targetSpeed = state == CarState::Driving ? maxSpeed : 0.0f;
    targetSpeed *= speedFactor;
    if (carAhead && carAhead->route)
    {
        const float follow = std::min(carAhead->speed * 0.95f, targetSpeed);
        // A target more than twice the following speed means a much slower car ahead, so the car
        // aims to stop. With a target of 5, a leader at 4 gives 3.8, while a leader at 2 gives 1.9
        // and therefore 0.
        targetSpeed = targetSpeed > 2.0f * follow ? 0.0f : follow;
    }
    else
    {
        // A leader that has left its route no longer counts, and letting go of it also gives up
        // this car's share in its lifetime.
        carAhead.reset();
    }

    const float diff = targetSpeed - speed;
    if (std::fabs(diff) <= kSpeedEpsilon)
    {
        currentAcceleration = 0;
    }
    else
    {
        float rate = comfortDeceleration;
        if (targetSpeed < 0.1f)
            rate = deceleration;
        // This test comes last so that speeding up uses acceleration even when the target is below
        // 0.1.
        if (targetSpeed > speed)
            rate = acceleration;
        currentAcceleration = diff < 0 ? -rate : rate;
        float change = currentAcceleration * dt;
        // The last step lands exactly on the target instead of swinging around it: from 4.95
        // toward 5 a change of 0.2 is cut to 0.05.
        if (std::fabs(change) > std::fabs(diff))
            change = diff;
        speed += change;
    }
    speed = Clamp(speed, 0.0f, maxSpeed);
}

void Car::ScaleRearLights()
{
    const bool halted = state == CarState::Stopped || state == CarState::Braking;
    const float s = halted ? rearLightScaleStopped : rearLightScale;
    for (GeomObject* light : rearLights)
    {
        D3DXVECTOR3 scale, translation;
        D3DXQUATERNION rotation;
        if (FAILED(D3DXMatrixDecompose(&scale, &rotation, &translation, &light->local)))
            continue;
        D3DXMATRIX scaling, turn, move;
        D3DXMatrixScaling(&scaling, s, scale.y, s);
        D3DXMatrixRotationQuaternion(&turn, &rotation);
        // The x and z scales are replaced, not multiplied, so running this on every step does not
        // make the lights grow. The height scale, rotation and place are kept.
        D3DXMatrixTranslation(&move, translation.x, translation.y, translation.z);
        SetLocal(*light, scaling * turn * move);
    }
}

bool Car::Advance(float dt)
{
    if (state == CarState::Stopped || speed < kHalted)
        return true;
    const float length = RouteLength();
    distance += speed * dt;
    const bool onRoute = distance < length;
    // On the last step the car is still placed at the route's end before false is returned.
    if (!onRoute)
        distance = length;
    if (!frontAxle || !rearAxle)
        return onRoute;

    const CarPathPoint front = PointAt(distance);
    const D3DXVECTOR3 F = front.position;
    const D3DXVECTOR3 R = PointAt(distance - wheelbase).position;
    // Both axles' positions must be read before PlaceFrontAxle moves the tree, as the heading
    // depends on where they stood.
    const D3DXVECTOR3 fa = WorldPosition(*frontAxle);
    const D3DXVECTOR3 ra = WorldPosition(*rearAxle);

    // The front axle jumps to F; the body follows toward F from where the rear axle stood.
    const D3DXVECTOR3 u = Unit(fa - ra);
    const D3DXVECTOR3 w = Unit(F - ra);
    // g is the way from the old rear axle to F beyond one wheelbase, so it lies along w. With ra
    // at the origin, u (1, 0), wheelbase 3 and F (3, 4), g is (1.2, 1.6), k is 0.6 and m is (0.6,
    // 0.8).
    const D3DXVECTOR3 g = F - (ra + wheelbase * w);
    const D3DXVECTOR3 gUnit = Unit(g);
    const float k = D3DXVec3Dot(&gUnit, &u);
    const D3DXVECTOR3 m = Unit(F - (ra + k * g));

    const float yaw = SignedAngle(D3DXVECTOR3(1, 0, 0), m);
    // The slope comes from the route's heights under both axles: a rise of 0.3 over a wheelbase of
    // 3 gives about 5.7 degrees. The sign is turned below because a positive rotation about Y
    // lowers the +X nose.
    const float pitch = wheelbase > 0 ? std::asin(Clamp((F.z - R.z) / wheelbase, -1.0f, 1.0f)) : 0;
    PlaceFrontAxle(RotationY(-pitch) * RotationZ(yaw) * Translation(F));

    // The angle from the car's heading to the road's direction; it must be set before
    // UpdateWheels, which turns the front wheels by it.
    steer = SignedAngle(m, front.direction);
    UpdateWheels();
    return onRoute;
}

void Car::UpdateWheels()
{
    for (size_t i = 0; i < 4; ++i)
    {
        CarWheel& wheel = wheels[i];
        if (!wheel.object)
            continue;
        GeomObject& object = *wheel.object;
        // Going back to the rest transform takes out the previous roll and steering, so the
        // position and axis read below depend on the car's motion alone.
        SetLocal(object, wheel.restLocal);
        UpdateWorldFromParent(object);
        if (i == kFrontLeft || i == kFrontRight)
            object.local = RotationY(steer) * wheel.restLocal;

        const D3DXVECTOR3 p = WorldPosition(object);
        const D3DXVECTOR3 delta = p - wheel.lastPosition;
        wheel.lastPosition = p;
        const D3DXVECTOR3 axis(object.world._11, object.world._12, object.world._13);
        const float size = WheelSize(object);
        if (size > 0)
        {
            // Distance over radius, in radians: 0.1 travelled on a wheel of size 0.5 turns it by
            // 0.4. The axis below gives the direction, so a wheel moving backwards rolls back.
            const float turn = D3DXVec3Length(&delta) * 2.0f / size;
            wheel.roll -= D3DXVec3Dot(&delta, &axis) < 0 ? -turn : turn;
        }
        // The roll acts first, about the wheel's own Z axis, then the steering and the rest
        // placement; the other order would tip a steered wheel as it rolls.
        object.local = RotationZ(wheel.roll) * object.local;
        UpdateWorldFromParent(object);
    }
}

float Car::BrakingDistance() const
{
    if (deceleration <= 0)
        return 0;
    const float t = speed / deceleration;
    // Equals v²/(2a): at speed 5 and deceleration 5 the car needs 1 second and 2.5 units.
    return speed * t - t * t * deceleration * 0.5f;
}

float Car::DistanceTo(const Car& other) const
{
    if (!route || !other.route)
        return FLT_MAX;
    const D3DXVECTOR3 gap = PointAt(distance).position - other.PointAt(other.distance).position;
    return D3DXVec3Length(&gap) + margin + other.wheelbase + 2.0f * halfWidth + margin;
}

CarPathPoint Car::PointAt(float routeDistance) const
{
    if (!route)
        return CarPathPoint();
    // The clamp lets callers ask for points behind the start or past the end, as SetRoute and
    // Advance may for the rear axle.
    return route->GetPointAt(Clamp(routeDistance, 0.0f, route->GetLength()));
}

float Car::RouteLength() const
{
    return route ? route->GetLength() : 0.0f;
}

void Car::PlaceFrontAxle(const D3DXMATRIX& transform)
{
    if (!frontAxle)
        return;
    SetLocal(*frontAxle, transform);
    // The world matrices are brought up to date at once, because UpdateWheels and the next Advance
    // read them.
    UpdateWorldFromParent(*frontAxle);
    frontAxle->UpdateTree();
}
