// Tests of the city class: multi-materials, colour ramps and tangents at load.
#include "city/CityTestApp.h"

#include <gtest/gtest.h>
