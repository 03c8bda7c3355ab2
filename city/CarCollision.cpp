// CarCollision: making a record of two cars that would touch, choosing who waits, the re-check
// each frame with its horn and role swap, and letting both cars go.
#include "city/CarCollision.h"

#include "city/Car.h"
#include "city/CarPath.h"
#include "city/CarSystem.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
const float kViewHalfSize = 5.0f;
const float kHornAfter = 3.0f;
const float kClearFor = 1.0f;

// The segment a car is on and the one after it.
std::vector<CarPathSegment*> Ahead(const std::vector<CarPathSegment*>& window)
{
    return {window[1], window[2]};
}

// Whether cars on one of `from` give way to cars on one of `to`.
bool GivesWay(const std::vector<CarPathSegment*>& from, const std::vector<CarPathSegment*>& to)
{
    for (const CarPathSegment* segment : from)
        for (const CarPathSegment* crossing : segment->crossings)
            if (std::find(to.begin(), to.end(), crossing) != to.end())
                return true;
    return false;
}

void HornWhenStill(Car& car)
{
    if (car.IsStill() && car.horn)
        car.horn();
}
} // namespace

std::shared_ptr<CarCollision> CarCollision::Create(const std::shared_ptr<Car>& c,
                                                   const std::shared_ptr<Car>& o,
                                                   const float* clock)
{
    if (!c || !o || !clock)
        return nullptr;
    const std::vector<CarPathSegment*> windowC = Car::GetSegmentWindow(*c);
    const std::vector<CarPathSegment*> windowO = Car::GetSegmentWindow(*o);
    if (windowC.size() != 3 || windowO.size() != 3)
        return nullptr;
    const std::vector<CarPathSegment*> sc = Ahead(windowC), so = Ahead(windowO);
    const bool crossing = GivesWay(sc, so) || GivesWay(so, sc);
    std::shared_ptr<Car> waits = c, goes = o;
    if (!GivesWay(sc, so) && GivesWay(so, sc))
        std::swap(waits, goes);
    // A car already too far into the crossing to stop clear of the other would stand in its
    // way: the other, which can still stop, waits instead.
    if (!Car::CanAvoidByBraking(*waits, *goes) && Car::CanAvoidByBraking(*goes, *waits))
        std::swap(waits, goes);
    if (crossing)
        return std::shared_ptr<CarCollision>(new CarCollisionOnIntersection(waits, goes, clock));
    return std::shared_ptr<CarCollision>(new CarCollision(waits, goes, clock));
}

CarCollision::CarCollision(const std::shared_ptr<Car>& waits, const std::shared_ptr<Car>& goes,
                           const float* clock)
    : yielding(waits), other(goes), clock(clock), clearStart(*clock), madeAt(*clock)
{
    yielding->collisions.push_back(this);
    yielding->StartBraking();
    other->collisions.push_back(this);
}

CarCollision::~CarCollision()
{
    Dissolve();
}

bool CarCollision::Resolve()
{
    if (!yielding || !other || !yielding->route || !other->route)
        return true;
    const D3DXVECTOR3 waiting = yielding->PointAt(yielding->distance).position;
    if (!CarSystem::IsInView(waiting, kViewHalfSize))
    {
        // Nobody sees it wait: it leaves the road instead.
        yielding->SetRoute(nullptr);
        return true;
    }
    if (Age() > kHornAfter)
    {
        HornWhenStill(*yielding);
        HornWhenStill(*other);
    }
    if (Car::WillCollide(*yielding, *other))
    {
        clearStart = *clock;
        return false;
    }
    if (Car::WillCollide(*other, *yielding))
    {
        other->StartBraking();
        std::swap(yielding, other);
        clearStart = *clock;
        return false;
    }
    if (yielding->IsMoving())
        clearStart = *clock;
    return ClearTime() > kClearFor;
}

void CarCollision::Dissolve()
{
    for (std::shared_ptr<Car>* car : {&yielding, &other})
    {
        if (!*car)
            continue;
        (*car)->RemoveCollision(this);
        car->reset();
    }
}
