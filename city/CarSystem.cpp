// CarSystem: the traffic's set-up, its tuning, its frame -- the light, the crosswalk signals,
// spawning, the collision records, the motion steps and the engine pitches -- and the traffic's
// own random generator and camera.
#include "city/CarSystem.h"

#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "city/CarCollision.h"
#include "city/CarEngineSound.h"
#include "city/Crosswalk.h"
#include "city/TrafficLight.h"

#include <algorithm>

// Seeded anew in each process, so traffic differs from run to run. Spawning, parking and the
// shuffles all draw from it.
std::mt19937 g_TrafficRandom{std::random_device{}()};

float TrafficUniform()
{
    // The top 24 of the 32 random bits fit a float exactly, so the result runs from 0 to
    // 16777215/16777216 and is never rounded up to 1.
    return static_cast<float>(g_TrafficRandom() >> 8) * (1.0f / 16777216.0f);
}

namespace
{
// The camera visibility is tested against; one for the whole process.
Camera* s_TrafficCamera = nullptr;

// Speeds below this count as standing still.
constexpr float kEpsilon = 1.1920929e-7f;
// Cars stop this far before a crosswalk that is not free.
constexpr float kCrosswalkMargin = 3.0f;
// Other cars further than this are not looked at for collisions.
constexpr float kCollisionReach = 20.0f;

// An empty list gives a default value, a null pointer for the lists used here. It must return
// early, as size() - 1 would wrap around.
template <typename T> T PickUniform(const std::vector<T>& items)
{
    if (items.empty())
        return T();
    std::uniform_int_distribution<size_t> pick(0, items.size() - 1);
    return items[pick(g_TrafficRandom)];
}

// True for an empty list, so a segment with no linked segments is not held back.
bool AllFree(const std::vector<CarPathSegment*>& segments)
{
    return std::all_of(segments.begin(), segments.end(),
                       [](const CarPathSegment* segment) { return segment->free; });
}
} // namespace

CarSystem::CarSystem() = default;
CarSystem::~CarSystem() = default;

// The kinds must be filled in beforehand, since the cars are made from them. The segment table
// comes before the links and crossings, which refer to its segments.
void CarSystem::Init(Scene* mainScene)
{
    scene = mainScene;
    BuildSegmentTable();
    for (const auto& [a, b] : CarLinkedSegments())
        LinkSegments(CarSegmentName(a), CarSegmentName(b));
    BuildCrossings();
    for (CarKind& kind : kinds)
    {
        // A car that cannot be made is skipped, so a kind may end up with fewer cars than its
        // count.
        for (uint64_t i = 0; i < kind.movingCount; ++i)
        {
            if (std::shared_ptr<Car> car = CreateCar(kind, false))
                cars.push_back(car);
        }
        for (auto& [groupName, group] : kind.parkingGroups)
        {
            // One parked car for each marker, enough to fill them all. They stay hidden until
            // RefreshParkedCars places them.
            for (size_t i = 0; i < group.positions.size(); ++i)
            {
                if (std::shared_ptr<Car> car = CreateCar(kind, true))
                    kind.parkedCars.push_back(car);
            }
        }
    }
}

std::shared_ptr<Car> CarSystem::CreateCar(CarKind& kind, bool parked)
{
    const std::string model = kind.models.Select();
    // A kind without models makes no car, and draws none of the C runtime's random numbers that
    // a car's top speed takes: the rest of the city's choices stay as they were.
    if (model.empty())
        return nullptr;
    auto car = std::make_shared<Car>();
    if (!car->Init(scene, model, kind, parked))
        return nullptr;
    // Until it is sent out or parked, the clone would stand where its model stands.
    car->Hide();
    // Moving cars made before the tuning is known get their links in RegisterTuning instead.
    if (tuning)
        car->RegisterTuning(*tuning, tuningBranch, m_TuningLinks.Tag(*tuning));
    return car;
}

// The routes must exist by now: crosswalks are placed on them at the end of this call and nowhere
// else in this class.
void CarSystem::InitCrosswalks(UnitController* controller)
{
    if (!scene || !controller)
        return;
    for (const char* name : {"Crosswalk_01", "Crosswalk_02", "Crosswalk_03", "Crosswalk_04"})
        crosswalks.push_back(std::make_shared<Crosswalk>(scene, controller, name));
    // The old light's links go before the light does.
    m_LightTuningLinks.RemoveLinks();
    trafficLight = std::make_unique<YellowTrafficLight>(scene, "Traffic_light", "Pedestrian_light");
    // The light governs the first two crosswalks only; the loop above has added four, so the range
    // is there.
    trafficLight->crosswalks.assign(crosswalks.begin(), crosswalks.begin() + 2);
    // RegisterTuning makes the same call when a light exists, so the light and the tuning may
    // arrive in either order.
    if (tuning)
        RegisterLightTuning();
    for (const std::shared_ptr<CarPath>& route : routes)
        route->PlaceCrosswalks(crosswalks);
}

void CarSystem::RegisterTuning(TuningControl* tree, const std::string& branch)
{
    // Kept for the cars and the light that are made later. A null tree stops here and makes no
    // links.
    tuningBranch = branch;
    tuning = tree;
    if (!tree)
        return;
    const void* tag = m_TuningLinks.Tag(*tree);
    const std::string spawnMin = branch + ".TimeToSpawnACarMin";
    const std::string spawnMax = branch + ".TimeToSpawnACarMax";
    // Called for the default it passes along; the value itself arrives through the link below.
    tree->GetValue(spawnMin, 1.0f);
    tree->GetValue(spawnMax, 3.0f);
    tree->AddParameterLink(
        spawnMin, spawnMax,
        [this](float minimum, float maximum)
        {
            spawnIntervalMin = minimum;
            spawnIntervalMax = maximum;
            // The pending spawn is drawn again, so a new range applies at once and not only after
            // the next car.
            DrawNextSpawnTime();
        },
        tag);
    const std::string fixed = branch + ".FixedTimeUpdates";
    tree->GetValue(fixed, 0);
    tree->AddParameterLink(
        fixed, [this](float value) { fixedTimeUpdates = value > 0.5f; }, tag);
    if (trafficLight)
        RegisterLightTuning();
    for (const std::shared_ptr<Car>& car : cars)
        car->RegisterTuning(*tree, branch, tag);
}

// The light has its own set of links so that InitCrosswalks can drop them with the old light and
// leave the system's own in place. Both the light and the tuning must be set.
void CarSystem::RegisterLightTuning()
{
    trafficLight->RegisterTuning(*tuning, tuningBranch + ".TrafficLight",
                                 m_LightTuningLinks.Tag(*tuning));
}

// Only stores the limits; the parked cars change at the next RefreshParkedCars. The group "*"
// stands for all groups of the kind.
void CarSystem::SetParkingLimits(const std::string& kindName, const std::string& group,
                                 uint64_t minimum, uint64_t maximum)
{
    for (CarKind& kind : kinds)
    {
        if (kind.name != kindName)
            continue;
        for (auto& [groupName, parking] : kind.parkingGroups)
        {
            if (group != "*" && group != groupName)
                continue;
            parking.minVisible = minimum;
            parking.maxVisible = maximum;
        }
    }
}

void CarSystem::DrawNextSpawnTime()
{
    // With a range of 1 to 3 and a draw of 0.25, the next car is due 1.5 seconds from now.
    nextSpawnTime =
        time + spawnIntervalMin + TrafficUniform() * (spawnIntervalMax - spawnIntervalMin);
}

void CarSystem::Update(float elapsed, float fixedStep)
{
    // The floor of 0.01 also ends the loop below: with a step of zero, a frame of no length would
    // never leave it.
    const float step = std::max(fixedTimeUpdates ? fixedStep : elapsed, 0.01f);
    time += elapsed;
    if (trafficLight)
        trafficLight->Update(elapsed);
    for (const std::shared_ptr<Crosswalk>& crosswalk : crosswalks)
        crosswalk->UpdateSignals();
    // At most one car a frame, however long the spawn is overdue.
    if (time >= nextSpawnTime)
        SpawnCar();
    // Old records are settled before the cars move; the motion steps then add new ones.
    UpdateCollisions();
    // Time too short for a step is carried over. With a fixed step of 0.05 and frames of 0.016,
    // the fourth frame reaches 0.064, makes one step and keeps 0.014.
    stepRemainder += elapsed;
    while (stepRemainder >= step)
    {
        stepRemainder -= step;
        // Every car makes this step before any makes the next, so the look-aheads compare cars at
        // nearly the same moment.
        for (size_t i = 0; i < cars.size(); ++i)
            StepCar(cars[i], step);
    }
    UpdateEngineSounds();
}

void CarSystem::SpawnCar()
{
    std::shared_ptr<Car> car = PickIdleCar();
    std::shared_ptr<CarPath> route = PickRoute();
    if (!car || !route)
        return;
    // A refused kind leaves the spawn time as it is: the next frame picks again.
    if (!route->allowedKinds.empty() && route->allowedKinds.count(car->kindName) == 0)
        return;
    car->SetRoute(route);
    route->cars.insert(car);
    // A closed end is reserved from the start of the trip, so no other route ending there is
    // picked meanwhile. CarPath::RemoveCar releases it.
    CarPathSegment* last = route->LastSegment();
    if (last && !last->open)
        last->free = false;
    car->state = CarState::Driving;
    DrawNextSpawnTime();
}

void CarSystem::UpdateCollisions()
{
    std::vector<std::shared_ptr<CarCollision>> records;
    // The list is emptied first and refilled with the records that stay unresolved.
    records.swap(collisions);
    for (const std::shared_ptr<CarCollision>& record : records)
    {
        // A record needs both cars on a route; once either has left, it is dissolved without being
        // asked to resolve.
        const bool onRoad =
            record->yielding && record->other && record->yielding->route && record->other->route;
        if (onRoad && !record->Resolve())
            collisions.push_back(record);
        else
            record->Dissolve();
    }
}

void CarSystem::UpdateEngineSounds()
{
    for (const std::shared_ptr<Car>& car : cars)
    {
        CarEngineSound* sound = car->engineSound.get();
        if (!sound)
            continue;
        if (!car->route)
        {
            // A car waiting for a route makes no sound.
            sound->Stop();
            continue;
        }
        const float ratio =
            car->maxSpeed > 0 ? std::clamp(car->speed / car->maxSpeed, 0.0f, 1.0f) : 0.0f;
        // The pitch rises linearly with speed: at a quarter of the top speed, a range of 20000 and
        // a minimum of 10000 give 15000.
        const float pitch = std::max(ratio * car->pitchRange + car->pitchMinimum, 0.0f);
        // 4294967040 is the largest float below 2^32, so the cast stays defined. The inner max
        // keeps the upper bound from falling below the lower one, which std::clamp does not allow.
        const uint32_t hertz = std::clamp(static_cast<uint32_t>(std::min(pitch, 4294967040.0f)),
                                          minFrequency, std::max(minFrequency, maxFrequency));
        sound->SetFrequency(hertz);
        // A sound paused out of hearing range comes back by itself.
        if (!sound->HasBuffer() || (!sound->IsPlaying() && !sound->IsSuspended()))
            sound->PlayLooping();
    }
}

// Takes the first case that applies: no route, rolling out at a closed end, reaching the braking
// point of that end, held at a crosswalk, and otherwise free driving in DriveCar.
void CarSystem::StepCar(const std::shared_ptr<Car>& car, float step)
{
    if (!car->route)
    {
        car->Move(step);
        car->SetRoute(nullptr);
        return;
    }
    const float v = car->speed;
    if (car->state == CarState::Ending)
    {
        // v is the speed before this move, so a car that has just come to rest gets one more step
        // before it may leave.
        if (car->Move(step) && v >= kEpsilon)
            return;
        // Move may have ended the trip, and the position below needs a route.
        if (!car->route)
            return;
        // A car at rest at a closed end leaves only where nobody sees it go.
        if (!IsInView(car->PointAt(car->distance).position, car->wheelbase))
            car->SetRoute(nullptr);
        return;
    }
    // Five percent in reserve, so that braking starts slightly early.
    const float brake = 1.05f * car->BrakingDistance();
    // State 2 is the only one that lets a car pass. The crosswalk was set by DriveCar in an
    // earlier step.
    const bool blocked = car->crosswalk && car->crosswalk->GetState() != 2;
    CarPathSegment* last = car->route->LastSegment();
    // With a braking distance of 20 m on a 200 m route, the car starts ending at 179 m. A car held
    // at a crosswalk keeps waiting there instead.
    if (last && !last->open && !blocked && brake >= car->route->GetLength() - car->distance)
    {
        car->state = CarState::Ending;
        car->Move(step);
        return;
    }
    // The car was already told to brake when the crosswalk was set. Skipping DriveCar keeps that
    // crosswalk until it is free.
    if (blocked)
    {
        car->Move(step);
        return;
    }
    DriveCar(car, step, brake);
}

void CarSystem::DriveCar(const std::shared_ptr<Car>& car, float step, float brake)
{
    // Looked up afresh in each step, since only a car that is not held gets here.
    car->crosswalk.reset();
    for (const CarPath::CrosswalkPlace& place : car->route->crosswalks)
    {
        // For a crosswalk at 50 m and a car at 30 m the gap is 17 m. A gap of zero or less means
        // the car is too close or already past, and it drives on.
        const float gap = place.distance - car->distance - kCrosswalkMargin;
        if (gap > 0 && gap < brake && place.crosswalk->GetState() != 2)
        {
            car->StartBraking();
            car->SetCrosswalk(place.crosswalk);
            // PlaceCrosswalks lists them in route order, so the first hit is the nearest.
            break;
        }
    }
    // Must come before LookForCollisions, which leaves the car ahead out.
    car->carAhead = FindLeader(*car);
    LookForCollisions(car);
    const bool yields =
        std::any_of(car->collisions.begin(), car->collisions.end(),
                    [&](const CarCollision* record) { return record->yielding == car; });
    // A standing car sets off again only when it neither gives way in a record nor has a car ahead
    // within braking distance.
    if (!yields && !car->carAhead && car->IsStill())
        car->state = CarState::Driving;
    if (!car->Move(step))
        car->SetRoute(nullptr);
}

void CarSystem::LookForCollisions(const std::shared_ptr<Car>& car)
{
    // Candidates are gathered before any record is made, so resolving one cannot sway the
    // predictions for the others.
    std::vector<std::shared_ptr<Car>> candidates;
    for (const std::shared_ptr<Car>& other : cars)
    {
        if (other == car || !other->route || other->state == CarState::Ending)
            continue;
        // The distance test comes first because it spares far cars the ten-step simulation in
        // WillCollide.
        if (car->DistanceTo(*other) <= kCollisionReach && Car::WillCollide(*car, *other))
            candidates.push_back(other);
    }
    for (const std::shared_ptr<Car>& other : candidates)
    {
        if (other == car->carAhead)
            continue;
        // Two cars share at most one record, whichever of them gives way.
        const bool known =
            std::any_of(car->collisions.begin(), car->collisions.end(),
                        [&](const CarCollision* record)
                        { return record->yielding == other || record->other == other; });
        if (known)
            continue;
        // The record receives the address of the clock, not the current time, so the system must
        // outlive it.
        std::shared_ptr<CarCollision> record = CarCollision::Create(car, other, &time);
        if (!record)
            continue;
        // The same rule as in UpdateCollisions: a conflict that resolves at once is never stored.
        if (record->yielding->route && record->other->route && !record->Resolve())
            collisions.push_back(record);
        else
            record->Dissolve();
    }
}

std::shared_ptr<Car> CarSystem::PickIdleCar()
{
    std::vector<std::shared_ptr<Car>> idle;
    for (const std::shared_ptr<Car>& car : cars)
    {
        if (!car->route)
            idle.push_back(car);
    }
    return PickUniform(idle);
}

bool CarSystem::IsEligible(CarPath& route) const
{
    // One point gives no line: its car would stand at the origin.
    if (!route.HasSegments() || route.spline.GetPoints().size() < 2)
        return false;
    const CarPathSegment* first = route.FirstSegment();
    // A closed start must be out of sight, tested with a box 2 m wide, so that no car pops up in
    // view; the closed ends at the same place must be free as well.
    if (!first->open && (IsInView(route.startPoint, 1.0f) || !AllFree(first->linked)))
        return false;
    const CarPathSegment* last = route.LastSegment();
    // A closed end holds one car, so neither a reservation, a car on this route nor a linked end
    // in use is accepted.
    if (!last->open && (!last->free || !route.cars.empty() || !AllFree(last->linked)))
        return false;
    return true;
}

std::shared_ptr<CarPath> CarSystem::PickRoute()
{
    std::vector<std::shared_ptr<CarPath>> eligible;
    for (const std::shared_ptr<CarPath>& route : routes)
    {
        if (IsEligible(*route))
            eligible.push_back(route);
    }
    return PickUniform(eligible);
}

// Finds the nearest car ahead within braking distance. Routes share segments, so cars on different
// routes are compared by their offsets within a common segment.
std::shared_ptr<Car> CarSystem::FindLeader(const Car& car)
{
    if (!car.route)
        return nullptr;
    CarPath& route = *car.route;
    const float front = std::min(car.distance + 1.0f, route.GetLength());
    const float b = car.BrakingDistance();
    CarPathSegment* a = route.GetSegmentAt(front);
    CarPathSegment* ahead = route.GetSegmentAt(front + b);
    if (!a)
        return nullptr;
    // Both offsets describe the same front point. With the front at 95 and the segments starting
    // at 60 and 100, offA is 35 and offB is -5; a rear 3 m into the farther segment is then 8 m
    // away.
    const float offA = front - route.GetSegmentStart(a);
    const float offB = front - route.GetSegmentStart(ahead);
    // Starting from the braking distance leaves out cars farther off.
    float best = b;
    std::shared_ptr<Car> leader;
    for (const std::shared_ptr<Car>& other : cars)
    {
        if (other.get() == &car || !other->route)
            continue;
        CarPath& otherRoute = *other->route;
        const float rear = std::max(other->distance - other->wheelbase - 1.0f, 0.0f);
        CarPathSegment* s = otherRoute.GetSegmentAt(rear);
        // When the point one braking distance behind the other car's rear lies in this car's
        // segment, that segment becomes the common reference, even if the rear is already beyond
        // it.
        if (otherRoute.GetSegmentAt(std::max(rear - b, 0.0f)) == a)
            s = a;
        if (!s || (s != a && s != ahead))
            continue;
        const float start = otherRoute.GetSegmentStart(s);
        const float otherRear = rear - start;
        const float otherFront = other->distance - start;
        const float mine = s == a ? offA : offB;
        // The other front must be beyond this one, which drops cars behind. A rear level with or
        // behind this front gives a zero or negative gap and still counts as near.
        if (otherFront > mine && otherRear - mine < best)
        {
            best = otherRear - mine;
            leader = other;
        }
    }
    return leader;
}

void CarSystem::SetCamera(Camera* camera, bool refreshParkedCars)
{
    // Setting the same camera again does nothing, and the parked cars are not refreshed either.
    if (camera == s_TrafficCamera)
        return;
    if (s_TrafficCamera)
    {
        // A cut: the waiting cars would be seen standing where the new view begins.
        std::vector<std::shared_ptr<CarCollision>> records;
        records.swap(collisions);
        for (const std::shared_ptr<CarCollision>& record : records)
        {
            // Taking the yielding cars off their routes clears the waiting ones from the road.
            if (record->yielding)
                record->yielding->SetRoute(nullptr);
            record->Dissolve();
        }
    }
    if (refreshParkedCars)
        RefreshParkedCars();
    s_TrafficCamera = camera;
}

Camera* CarSystem::GetTrafficCamera()
{
    return s_TrafficCamera;
}

void CarSystem::RefreshParkedCars()
{
    for (CarKind& kind : kinds)
    {
        std::vector<std::shared_ptr<Car>>& parked = kind.parkedCars;
        for (const std::shared_ptr<Car>& car : parked)
            car->Hide();
        // Shuffling the cars here and the markers below varies both which models show and where
        // they stand.
        std::shuffle(parked.begin(), parked.end(), g_TrafficRandom);
        // Runs on across the groups, so no car is parked twice in one refresh.
        size_t next = 0;
        for (auto& [groupName, group] : kind.parkingGroups)
        {
            const uint64_t remaining = parked.size() - next;
            // The count cannot exceed the limit, the cars left or the markers. With limits 2 to 5,
            // eight cars left and three markers, hi is 3 and lo is 2, so two or three cars are
            // parked.
            const uint64_t hi = std::min(
                {group.maxVisible, remaining, static_cast<uint64_t>(group.positions.size())});
            const uint64_t lo = std::min(group.minVisible, hi);
            const uint64_t count =
                lo + std::uniform_int_distribution<uint64_t>(0, hi - lo)(g_TrafficRandom);
            if (count == 0)
                continue;
            std::shuffle(group.positions.begin(), group.positions.end(), g_TrafficRandom);
            for (uint64_t i = 0; i < count && next < parked.size(); ++i, ++next)
                Park(*parked[next], group.positions[i]);
        }
    }
}

void CarSystem::Park(Car& car, GeomObject* position)
{
    if (!position)
    {
        car.Hide();
        return;
    }
    // RefreshParkedCars has hidden all parked cars, so a placed one must be shown again.
    SetCarObjectVisible(car.frontAxle, true);
    car.PlaceFrontAxle(position->world);
    car.state = CarState::Ending;
}

bool CarSystem::IsInView(const D3DXVECTOR3& point, float halfSize)
{
    // Without a camera everything counts as seen, so cars neither appear at nor leave closed ends.
    if (!s_TrafficCamera)
        return true;
    D3DXMATRIX viewProjection;
    // D3DX multiplies row vectors, so the view comes first; the planes then lie in world space,
    // like the corners.
    D3DXMatrixMultiply(&viewProjection, &s_TrafficCamera->view, &s_TrafficCamera->projection);
    D3DXPLANE planes[kFrustumPlaneCount];
    ExtractFrustumPlanes(planes, viewProjection);
    // The point is widened to a box, and one corner inside all planes is enough to count as seen.
    for (float dx : {-halfSize, halfSize})
    {
        for (float dy : {-halfSize, halfSize})
        {
            for (float dz : {-halfSize, halfSize})
            {
                const D3DXVECTOR3 corner(point.x + dx, point.y + dy, point.z + dz);
                const bool inside = std::all_of(std::begin(planes), std::end(planes),
                                                [&](const D3DXPLANE& plane) {
                                                    // The planes face inwards: zero or more means on the
                                                    // visible side.
                                                    return plane.a * corner.x + plane.b * corner.y +
                                                               plane.c * corner.z + plane.d >=
                                                           0;
                                                });
                if (inside)
                    return true;
            }
        }
    }
    return false;
}
