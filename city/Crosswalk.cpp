// Crosswalk: stand-in, replaced by the crosswalks' implementation.
#include "city/Crosswalk.h"

Crosswalk::Crosswalk(Scene*, UnitController*, const std::string& name) : name(name) {}
Crosswalk::~Crosswalk() = default;
void Crosswalk::OnMessage(std::string&) {}
bool Crosswalk::IsOccupied() const
{
    return false;
}
uint32_t Crosswalk::GetState() const
{
    return 2;
}
void Crosswalk::UpdateSignals() {}
