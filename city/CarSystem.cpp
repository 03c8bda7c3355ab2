// CarSystem: stand-in, replaced by the traffic's implementation.
#include "city/CarSystem.h"

#include "city/CarCollision.h"
#include "city/Crosswalk.h"
#include "city/TrafficLight.h"

std::mt19937 g_TrafficRandom;
float TrafficUniform()
{
    return 0;
}
CarSystem::CarSystem() = default;
CarSystem::~CarSystem() = default;
void CarSystem::Init(Scene*) {}
void CarSystem::InitCrosswalks(UnitController*) {}
void CarSystem::RegisterTuning(TuningControl*, const std::string&) {}
void CarSystem::SetParkingLimits(const std::string&, const std::string&, uint64_t, uint64_t) {}
void CarSystem::Update(float, float) {}
void CarSystem::SetCamera(Camera*, bool) {}
void CarSystem::RefreshParkedCars() {}
bool CarSystem::IsInView(const D3DXVECTOR3&, float)
{
    return true;
}
Camera* CarSystem::GetTrafficCamera()
{
    return nullptr;
}
std::shared_ptr<Car> CarSystem::CreateCar(CarKind&, bool)
{
    return nullptr;
}
std::shared_ptr<Car> CarSystem::PickIdleCar()
{
    return nullptr;
}
std::shared_ptr<CarPath> CarSystem::PickRoute()
{
    return nullptr;
}
std::shared_ptr<Car> CarSystem::FindLeader(const Car&)
{
    return nullptr;
}
void CarSystem::StepCar(const std::shared_ptr<Car>&, float) {}
