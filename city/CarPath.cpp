// CarPath: stand-in, replaced by the routes' implementation.
#include "city/CarPath.h"

void CarPath::Init(const std::vector<CarPathSegment*>&) {}
CarPathPoint CarPath::GetPointAt(float)
{
    return {};
}
CarPathSegment* CarPath::GetSegmentAt(float) const
{
    return nullptr;
}
float CarPath::GetSegmentStart(const CarPathSegment*) const
{
    return 0;
}
float CarPath::GetLength()
{
    return 0;
}
void CarPath::RemoveCar(const Car*) {}
void CarPath::PlaceCrosswalks(const std::vector<std::shared_ptr<Crosswalk>>&) {}
