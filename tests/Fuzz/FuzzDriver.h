// The driver's side of the target list: what the registrations filled, for the driver to run.
#pragma once

#include "FuzzTarget.h"

#include <vector>

namespace Fuzz
{

std::vector<FuzzTarget>& RegisteredTargets();

} // namespace Fuzz
