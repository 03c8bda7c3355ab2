// Tests of the city class: the sky, the moon and its glow.
#include "city/CityTestApp.h"

#include <gtest/gtest.h>
