// Tests of the city class: the pedestrians in the city: lit parts, heads, ambient colour and switches.
#include "city/CityTestApp.h"

#include <gtest/gtest.h>
