// Night benchmark: the city with the night's frame steps (light groups, sky, moon glow,
// waterfall passes, water fog, spray, rain, lamps, halos) against the city without them.
#include "FrameStepsBench.h"

int main(int argc, char** argv)
{
    return FrameStepsBench::Main(argc, argv, FrameStepsBench::Feature::Night, "NightBench",
                                 "the night's steps", 4);
}
