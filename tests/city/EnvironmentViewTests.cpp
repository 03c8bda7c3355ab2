// Tests of the city class: the dynamic environment view and the reloaded effects.
#include "city/CityTestApp.h"

#include <gtest/gtest.h>
