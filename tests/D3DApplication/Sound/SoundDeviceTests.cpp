// The sound device: the volume scale, the speaker sentences and the distance factor.
#include <gtest/gtest.h>
