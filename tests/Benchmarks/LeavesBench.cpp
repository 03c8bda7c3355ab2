// Leaves benchmark: the leaves scene drawn uncapped from its still camera, first with its foliage
// swaying (the Leaves entries in the queue set the wind and the wave variables, the materials'
// leaves effect displaces the vertices), then with the foliage objects back in the queue as
// plain scene objects through the same materials; the frame times as a ratio from the one run.
#include "CityBench.h"

#include "RenderFeatures/LeavesManager.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
const int kWarmFrames = 10;
const int kRoundFrames = 120;
// Rounds alternate between the two.
const int kRounds = 6;

class LeavesBench : public CityBench
{
public:
    size_t CountLeaves() const
    {
        return m_pLeavesManager ? m_pLeavesManager->GetLeaves().size() : 0;
    }

    // Swaying: the leaves draw the foliage; still: each object draws itself.
    void SwitchLeaves(bool swaying)
    {
        if (!m_pLeavesManager)
            return;
        RenderQueue& queue = m_pMainScene->GetRenderQueue();
        for (const std::unique_ptr<Leaves>& leaves : m_pLeavesManager->GetLeaves())
        {
            RemoveFromRenderQueue(queue, *leaves);
            RemoveFromRenderQueue(queue, *leaves->GetObject());
            if (swaying)
                AddToRenderQueue(queue, *leaves);
            else
                AddToRenderQueue(queue, *leaves->GetObject());
        }
    }
};
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = argc > 1 ? argv[1] : "LeavesScene";
    LeavesBench app;
    if (!app.StartScene(directory, "LeavesBench", "leaves scene"))
        return 1;
    const size_t leaves = app.CountLeaves();

    // Swaying in the even rounds.
    const CityBench::ModeTimes times = app.RunAlternatingRounds(
        kWarmFrames, kRoundFrames, kRounds, [&](int round) { app.SwitchLeaves(round % 2 == 0); });
    const std::vector<double>& best = times.best;

    std::printf("LeavesBench: the leaves scene with %zu swaying objects, the best of %d rounds of "
                "%d frames each way\n",
                leaves, kRounds / 2, kRoundFrames);
    if (leaves == 0)
        std::printf("  no leaves were made (is Leaves.txt beside the scene?): both ways are the "
                    "same\n");
    const double swaying = best[0] / kRoundFrames, still = best[1] / kRoundFrames;
    std::printf("  frame time, swaying: %.3f ms, still: %.3f ms, ratio %.2f\n", swaying, still,
                swaying / still);
    return 0;
}
