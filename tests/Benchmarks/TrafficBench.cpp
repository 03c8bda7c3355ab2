// Traffic benchmark: the town's traffic headless on the generated packs, as the city runs it --
// the 30-second warm-up, then a simulated minute at 25 frames a second -- with 11, 30 and 100
// moving cars. The figures are the median milliseconds of CarSystem::Update a frame, each count's
// cost over that of 11 (the pairwise look-ahead grows with the cars that meet), and the warm-up's
// time. Target: 100 cars under 4 ms a frame. Last, how many frames of ten minutes show two cars
// touching near a crossing.
#include "BenchClock.h"
#include "city/HeadlessTraffic.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
const int kFrames = 25 * 60;
const double kTargetMs = 4.0;

struct Figures
{
    double frameMs = 0;
    double warmUpMs = 0;
    int driving = 0;
};

Figures Run(int cars)
{
    Figures figures;
    HeadlessTraffic traffic;
    if (!traffic.Start(float(cars)))
    {
        std::printf("TrafficBench: the city's packs are missing in %s\n",
                    HeadlessTraffic::CityDirectory().c_str());
        return figures;
    }
    const double start = BenchNowMs();
    traffic.WarmUp();
    figures.warmUpMs = BenchNowMs() - start;
    std::vector<double> frames;
    frames.reserve(kFrames);
    for (int frame = 0; frame < kFrames; ++frame)
    {
        const double before = BenchNowMs();
        traffic.system->Update(HeadlessTraffic::kFrame, 0.0f);
        frames.push_back(BenchNowMs() - before);
        traffic.scene.GetRoot()->UpdateTree();
    }
    std::nth_element(frames.begin(), frames.begin() + frames.size() / 2, frames.end());
    figures.frameMs = frames[frames.size() / 2];
    for (const auto& car : traffic.system->cars)
        figures.driving += car->route ? 1 : 0;
    return figures;
}

// Frames of ten minutes of the shipped 11 cars in which two cars' footprints overlap near a
// crossing of the road table: where the crossings' look-ahead and right of way fail.
int ContactFrames()
{
    HeadlessTraffic traffic;
    if (!traffic.Start())
        return -1;
    traffic.WarmUp();
    const auto crossings = TrafficGeometry::CrossingPoints(*traffic.system);
    int frames = 0;
    for (int frame = 0; frame < 25 * 600; ++frame)
    {
        traffic.Frame();
        frames += TrafficGeometry::CountContacts(*traffic.system, crossings) > 0 ? 1 : 0;
    }
    return frames;
}
} // namespace

int main()
{
    std::printf("TrafficBench: the traffic's update a 25 fps frame, after the warm-up\n");
    double base = 0;
    bool met = true;
    for (int cars : {11, 30, 100})
    {
        const Figures figures = Run(cars);
        if (cars == 11)
            base = figures.frameMs;
        std::printf("  %3d cars: %.3f ms a frame (x%.2f of 11 cars), %d on the roads at the end; "
                    "warm-up %.0f ms\n",
                    cars, figures.frameMs, base > 0 ? figures.frameMs / base : 0.0, figures.driving,
                    figures.warmUpMs);
        if (cars == 100)
            met = figures.frameMs < kTargetMs;
    }
    std::printf("  target: 100 cars under %.0f ms a frame: %s\n", kTargetMs,
                met ? "met" : "MISSED");
    std::printf("  11 cars, ten minutes: %d frames with cars touching near a crossing\n",
                ContactFrames());
    return 0;
}
