// The music player: its command queues, fades and track order on the deterministic clock.
#include <gtest/gtest.h>
