// Path search benchmark: searches from one corner of an open walk grid to the opposite one, on
// grids of 125 x 125 to 1000 x 1000 nodes split down the middle by a wall with a few gaps, with
// the shipped settings (alternative trace and smoothing). The search resets every grid entry and
// may visit every node, so its time a grid entry should stay flat as the grid grows.
#include "BenchClock.h"

#include "Scripting/UnitSwitches.h"
#include "Scripting/WalkSurface.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
const int kSides[] = {125, 250, 500, 1000};
const int kGrids = int(sizeof(kSides) / sizeof(kSides[0]));
// Rounds cycle through the grids; the best round of each counts, the one least disturbed by the
// rest of the machine.
const int kRounds = 5 * kGrids;
// Each round searches about this many grid entries, whatever the grid.
const double kEntriesPerRound = 8e6;
const int kWallGaps = 4;
const double kTargetRatio = 2.0;

// Nodes on every grid point but a wall along the middle column, broken by a few gaps of two
// nodes spread along it.
void BuildGrid(WalkSurface& surface, int side)
{
    const float extent = float(side - 1);
    surface.CreateGrid(0.0f, 0.0f, extent, extent, side, side);
    const int wall = side / 2;
    for (int row = 0; row < side; ++row)
    {
        const int along = row % (side / kWallGaps);
        const bool gap = along == side / (2 * kWallGaps) || along == side / (2 * kWallGaps) + 1;
        for (int column = 0; column < side; ++column)
            if (column != wall || gap)
                surface.SetCell(row, column, 0.0f);
    }
    surface.Finish(nullptr);
}

struct Figures
{
    int side = 0;
    size_t nodes = 0;
    size_t routeNodes = 0;
    int searches = 0;
    double bestMs = 1e300;
};
} // namespace

int main()
{
    g_UseAltPathFindingAlgorithm = true;
    std::vector<WalkSurface> surfaces(kGrids);
    Figures figures[kGrids];
    for (int i = 0; i < kGrids; ++i)
    {
        const int side = kSides[i];
        BuildGrid(surfaces[size_t(i)], side);
        figures[i].side = side;
        figures[i].nodes = surfaces[size_t(i)].GetAllNodes().size();
        figures[i].searches = std::max(1, int(kEntriesPerRound / (double(side) * side)));
    }

    for (int round = 0; round < kRounds; ++round)
    {
        const int i = round % kGrids;
        WalkSurface& surface = surfaces[size_t(i)];
        const int last = kSides[i] - 1;
        WalkNode* start = surface.GetEntry(0, 0);
        WalkNode* goal = surface.GetEntry(last, last);
        std::vector<WalkNode*> path;
        const double begin = BenchNowMs();
        for (int search = 0; search < figures[i].searches; ++search)
        {
            path.clear();
            if (!surface.FindPath(start, goal, &path, true))
            {
                std::printf("PathSearchBench: no route on the %d x %d grid\n", kSides[i],
                            kSides[i]);
                return 1;
            }
        }
        const double ms = (BenchNowMs() - begin) / figures[i].searches;
        figures[i].bestMs = std::min(figures[i].bestMs, ms);
        figures[i].routeNodes = path.size();
    }

    std::printf("PathSearchBench: corner to corner over open grids split by a wall with %d gaps, "
                "alternative trace and smoothing, the best of %d rounds a grid\n",
                kWallGaps, kRounds / kGrids);
    double lowest = 1e300, highest = 0.0;
    for (const Figures& f : figures)
    {
        const double entries = double(f.side) * f.side;
        const double nsPerEntry = f.bestMs * 1e6 / entries;
        lowest = std::min(lowest, nsPerEntry);
        highest = std::max(highest, nsPerEntry);
        std::printf("  %4d x %-4d grid (%zu nodes): %.3f ms a search (%d searches a round), "
                    "%.2f ns a grid entry, route of %zu nodes\n",
                    f.side, f.side, f.nodes, f.bestMs, f.searches, nsPerEntry, f.routeNodes);
    }
    const double ratio = lowest > 0.0 ? highest / lowest : 0.0;
    std::printf("  ratio largest/smallest time a grid entry: %.2f; target: ratio <= %.0f: %s\n",
                ratio, kTargetRatio, ratio <= kTargetRatio ? "met" : "not met");
    return 0;
}
