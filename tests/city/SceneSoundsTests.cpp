// Tests of the city's scene sounds, their tuning, the chimes and the listener.
#include <gtest/gtest.h>
