// CarCollision: stand-in, replaced by the records' implementation.
#include "city/CarCollision.h"

std::shared_ptr<CarCollision> CarCollision::Create(const std::shared_ptr<Car>&,
                                                   const std::shared_ptr<Car>&, const float*)
{
    return nullptr;
}
CarCollision::CarCollision(const std::shared_ptr<Car>& waits, const std::shared_ptr<Car>& goes,
                           const float* clock)
    : yielding(waits), other(goes), clock(clock), clearStart(*clock), madeAt(*clock)
{
}
CarCollision::~CarCollision() = default;
bool CarCollision::Resolve()
{
    return true;
}
void CarCollision::Dissolve() {}
