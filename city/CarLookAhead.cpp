// Car: the one-second look-ahead of a car at another, the segments around a car that decide
// who gives way, and the car's share in its collision records.
#include "city/Car.h"

#include <algorithm>
#include <iterator>

namespace
{
const int kLookAheadSteps = 10;
const float kLookAheadStep = 0.1f;

// A car's front and rear sample points, and its heading at the front.
struct CarSpan
{
    D3DXVECTOR3 front, rear, heading;
};

CarSpan SpanAt(const Car& car, float distance)
{
    const CarPathPoint front = car.PointAt(distance + car.margin);
    CarSpan span;
    span.front = front.position;
    span.heading = front.direction;
    span.rear = car.PointAt(distance - car.wheelbase - car.margin).position;
    return span;
}

bool Closer(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float limit)
{
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d) < limit;
}

bool Touch(const CarSpan& c, const CarSpan& o, float limit)
{
    return Closer(c.front, o.front, limit) || Closer(c.front, o.rear, limit) ||
           Closer(c.rear, o.front, limit) || Closer(c.rear, o.rear, limit);
}

// One tenth of a second on, keeping the acceleration of the car's last speed change.
void StepAhead(const Car& car, float& speed, float& distance)
{
    speed =
        std::min(std::max(speed + car.currentAcceleration * kLookAheadStep, 0.0f), car.maxSpeed);
    distance += speed * kLookAheadStep;
}
} // namespace

bool Car::WillCollide(const Car& c, const Car& o)
{
    if (!c.route || !o.route || &c == &o)
        return false;
    float vc = c.speed, xc = c.distance, vo = o.speed, xo = o.distance;
    const bool moving = o.IsMoving();
    const float limit = c.halfWidth + o.halfWidth;
    CarSpan other;
    for (int i = 0; i < kLookAheadSteps; ++i)
    {
        const CarSpan mine = SpanAt(c, xc);
        if (moving || i == 0)
        {
            other = SpanAt(o, xo);
            // o behind c's front, seen along c's heading: c cannot run into it. Its rear counts
            // too: a car crossing at an angle may have its front past c's line and its tail still
            // in c's way.
            const D3DXVECTOR3 gap = other.front - mine.front;
            const D3DXVECTOR3 tail = other.rear - mine.front;
            if (D3DXVec3Dot(&gap, &mine.heading) < 0 && D3DXVec3Dot(&tail, &mine.heading) < 0)
                return false;
        }
        if (Touch(mine, other, limit))
            return true;
        StepAhead(c, vc, xc);
        if (moving)
            StepAhead(o, vo, xo);
    }
    return false;
}

bool Car::CanAvoidByBraking(const Car& c, const Car& o)
{
    if (!c.route || !o.route || &c == &o)
        return true;
    float vc = c.speed, xc = c.distance, vo = o.speed, xo = o.distance;
    const bool moving = o.IsMoving();
    const float limit = c.halfWidth + o.halfWidth;
    for (int i = 0; i < 2 * kLookAheadSteps; ++i)
    {
        if (Touch(SpanAt(c, xc), SpanAt(o, xo), limit))
            return false;
        vc = std::max(vc - c.deceleration * kLookAheadStep, 0.0f);
        xc += vc * kLookAheadStep;
        if (moving)
            StepAhead(o, vo, xo);
    }
    return true;
}

std::vector<CarPathSegment*> Car::GetSegmentWindow(const Car& car)
{
    if (!car.route || car.route->segments.empty())
        return {};
    const std::vector<float>& starts = car.route->segmentStarts;
    const std::vector<CarPathSegment*>& segments = car.route->segments;
    const auto after = std::upper_bound(starts.begin(), starts.end(), car.distance);
    const int k = std::max(static_cast<int>(std::distance(starts.begin(), after)) - 1, 0);
    const int last = static_cast<int>(segments.size()) - 1;
    std::vector<CarPathSegment*> window;
    for (int index : {k - 1, k, k + 1})
        window.push_back(segments[static_cast<size_t>(std::min(std::max(index, 0), last))]);
    return window;
}

void Car::RemoveCollision(const CarCollision* record)
{
    collisions.erase(std::remove(collisions.begin(), collisions.end(), record), collisions.end());
}
