// Tests of the city class: the light groups: lamps filed by their names, members drawn with their best eight lights.
#include "city/CityTestApp.h"

#include <gtest/gtest.h>
