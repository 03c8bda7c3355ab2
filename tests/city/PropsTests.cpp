// Tests of the clock's hands, the doors, the lift barrier and the rotors.
#include <gtest/gtest.h>
