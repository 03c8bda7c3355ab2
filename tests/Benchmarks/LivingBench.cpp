// Living-city benchmark: the city with the frame steps of its moving props, height-fog switches,
// wet reflections, glass and angle-faded halos against the city without them; the draw calls of
// the wet reflections' pass stand on their own line.
#include "FrameStepsBench.h"

int main(int argc, char** argv)
{
    return FrameStepsBench::Main(argc, argv, FrameStepsBench::Feature::Living, "LivingBench",
                                 "the living city's steps", 2);
}
