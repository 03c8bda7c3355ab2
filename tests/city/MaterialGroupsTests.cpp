// Tests of the material adjustments, the material groups and the rails.
#include <gtest/gtest.h>
