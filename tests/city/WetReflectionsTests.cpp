// Tests of the wet reflections' set-up and pass.
#include <gtest/gtest.h>
