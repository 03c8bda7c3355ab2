// Tests of the glass list and the angle-faded halos.
#include <gtest/gtest.h>
