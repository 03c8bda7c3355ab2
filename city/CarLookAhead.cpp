// Car: stand-in for the look-ahead, replaced by its implementation.
#include "city/Car.h"

bool Car::WillCollide(const Car&, const Car&)
{
    return false;
}
std::vector<CarPathSegment*> Car::GetSegmentWindow(const Car&)
{
    return {};
}
void Car::RemoveCollision(const CarCollision*) {}
