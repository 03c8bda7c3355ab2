// Tests of the exponential height fog's set-up and its effect variables.
#include <gtest/gtest.h>
