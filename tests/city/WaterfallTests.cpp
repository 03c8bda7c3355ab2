// Tests of the city class: the waterfall, the water's set-up and the spray's emitters.
#include "city/CityTestApp.h"

#include <gtest/gtest.h>
