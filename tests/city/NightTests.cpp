// Tests of the city class: the rain's set-up and the lamps and halos.
#include "city/CityTestApp.h"

#include <gtest/gtest.h>
