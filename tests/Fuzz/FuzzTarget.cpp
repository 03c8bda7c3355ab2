// The list of targets that the target files register at start-up.
#include "FuzzTarget.h"

#include "FuzzDriver.h"

namespace Fuzz
{

std::vector<FuzzTarget>& RegisteredTargets()
{
    // Made on first use: the registrations run before main, in no fixed order.
    static std::vector<FuzzTarget> s_Targets;
    return s_Targets;
}

bool RegisterTarget(FuzzTarget target)
{
    RegisteredTargets().push_back(std::move(target));
    return true;
}

} // namespace Fuzz
