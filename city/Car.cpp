// Car: stand-in, replaced by the cars' implementation.
#include "city/Car.h"

#include "city/CarEngineSound.h"

SetObjectVisibleFunction g_SetObjectVisible;
void SetObjectVisibleDefault(GeomObject*, bool) {}
void SetCarObjectVisible(GeomObject*, bool) {}
void CarSmoother::Step(float, float) {}
Car::Car() : id(0), maxSpeed(5) {}
Car::~Car() = default;
bool Car::Init(Scene*, const std::string&, const CarKind&, bool)
{
    return false;
}
void Car::RegisterTuning(TuningControl&, const std::string&, const void*) {}
void Car::SetRoute(const std::shared_ptr<CarPath>&) {}
void Car::Hide() {}
bool Car::Move(float)
{
    return false;
}
float Car::DistanceTo(const Car&) const
{
    return 0;
}
CarPathPoint Car::PointAt(float) const
{
    return {};
}
float Car::RouteLength() const
{
    return 0;
}
void Car::PlaceFrontAxle(const D3DXMATRIX&) {}
