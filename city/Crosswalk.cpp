// Crosswalk: the walker lanes of one crossing, the units' claims on them and the state the cars
// and the walkers read.
#include "city/Crosswalk.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Scripting/UnitController.h"

#include <algorithm>
#include <cstdio>

Crosswalk::Crosswalk(Scene* scene, UnitController* controller, const std::string& name)
    : name(name), listenerOwner(controller ? controller->m_pProxy : nullptr)
{
    for (int i = 1; scene; ++i)
    {
        char entryName[128];
        char exitName[128];
        snprintf(entryName, sizeof(entryName), "%s_%02i_in", name.c_str(), i);
        snprintf(exitName, sizeof(exitName), "%s_%02i_out", name.c_str(), i);
        GeomObject* entry = scene->GetGeomObject(entryName);
        GeomObject* exit = scene->GetGeomObject(exitName);
        if (!entry || !exit)
            break;
        entry->SetVisible(false, true);
        exit->SetVisible(false, true);
        lanes.push_back({entry, exit, false, false});
    }
    if (listenerOwner)
        listenerOwner->m_Listeners.push_back(this);
}

Crosswalk::~Crosswalk()
{
    if (!listenerOwner)
        return;
    std::vector<lua_Proxy::MessageListener*>& listeners = listenerOwner->m_Listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), this), listeners.end());
}

void Crosswalk::OnMessage(std::string& message)
{
    // "Crosswalk (occupied|released): (.*)" matched whole, without a regular expression's
    // recursion over a long message: the name runs to the end and holds no line break.
    static const std::string kOccupied = "Crosswalk occupied: ";
    static const std::string kReleased = "Crosswalk released: ";
    const bool occupied = message.compare(0, kOccupied.size(), kOccupied) == 0;
    if (!occupied && message.compare(0, kReleased.size(), kReleased) != 0)
        return;
    const std::string entryName = message.substr(kOccupied.size());
    if (entryName.find_first_of("\r\n") != std::string::npos)
        return;
    for (CrosswalkLane& lane : lanes)
    {
        if (lane.entry->name != entryName)
            continue;
        if (!occupied)
        {
            lane.occupied = false;
            lane.pending = false;
        }
        else if (GetState() == 3)
        {
            lane.occupied = true;
            lane.pending = false;
        }
        else
        {
            lane.pending = true;
        }
    }
}

bool Crosswalk::IsOccupied() const
{
    for (const CrosswalkLane& lane : lanes)
    {
        // On demand, a walker waiting at the kerb shows the entry and claims the crossing.
        if (lane.occupied || (rawState == 1 && lane.entry->IsVisible()))
            return true;
    }
    return false;
}

uint32_t Crosswalk::GetState() const
{
    switch (rawState)
    {
    case 1:
        return IsOccupied() ? 3 : 2;
    case 2:
        return IsOccupied() ? 0 : 2;
    case 3:
        return 3;
    default:
        return 0;
    }
}

void Crosswalk::UpdateSignals()
{
    for (CrosswalkLane& lane : lanes)
    {
        if (lane.pending && GetState() == 3)
        {
            lane.occupied = true;
            lane.pending = false;
        }
        lane.exit->SetVisible(GetState() == 3, true);
    }
}
