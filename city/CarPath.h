// CarPathSegment and CarPath: the named road segments of the town's lanes, and the routes that
// chain them from a start segment to an end segment, each one Catmull-Rom line measured in
// metres from its start.
#pragma once

#include "Utils/Spline.h"

#include <d3dx9math.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

class Car;
class Crosswalk;
class GeomObject;

// One lane piece of the road table; the objects' world positions are its centre line.
struct CarPathSegment
{
    std::string name;
    std::vector<GeomObject*> objects;
    bool canStart = false;
    bool canEnd = false;
    // Cars appear on or leave an open outer end without checks; a closed end holds one car.
    bool open = false;
    // False while a closed last segment is held for a car on its way there.
    bool free = true;
    // Empty: every kind.
    std::set<std::string> allowedKinds;
    std::vector<std::string> successors;
    // Segments whose closed end lies at the same place as this one's.
    std::vector<CarPathSegment*> linked;
    // Segments whose cars have the right of way where they cross this one.
    std::vector<CarPathSegment*> crossings;
};

// A point of a route: both zero when the route cannot give one.
struct CarPathPoint
{
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 direction{0, 0, 0};
};

class CarPath
{
public:
    struct CrosswalkPlace
    {
        std::shared_ptr<Crosswalk> crosswalk;
        // Where the route first meets one of the crosswalk's walker lines.
        float distance = 0;
    };

    // Builds the line through every point of the segments, in order, and the segments' starts.
    void Init(const std::vector<CarPathSegment*>& routeSegments);
    // The point at the distance clamped to the route, and the unit direction there.
    CarPathPoint GetPointAt(float distance);
    // The segment the distance lies in; null for a route without segments.
    CarPathSegment* GetSegmentAt(float distance) const;
    // The distance at which the segment begins; 0 for one the route does not hold.
    float GetSegmentStart(const CarPathSegment* segment) const;
    // 0 when the line has no points.
    float GetLength();
    bool HasSegments() const { return !segments.empty(); }
    CarPathSegment* FirstSegment() const { return segments.empty() ? nullptr : segments.front(); }
    CarPathSegment* LastSegment() const { return segments.empty() ? nullptr : segments.back(); }
    // Takes the car off the route; an empty route frees its last segment.
    void RemoveCar(const Car* car);
    // Records each crosswalk whose walker lines the route meets, once, at the first meeting.
    void PlaceCrosswalks(const std::vector<std::shared_ptr<Crosswalk>>& all);

    CSpline spline;
    D3DXVECTOR3 startPoint{0, 0, 0};
    std::set<std::string> allowedKinds;
    std::vector<CarPathSegment*> segments;
    std::vector<float> segmentStarts;
    std::set<std::shared_ptr<Car>> cars;
    std::vector<CrosswalkPlace> crosswalks;
};
