// Walk surfaces drawn as pictures for the tests that need no device.
#pragma once

#include "Scripting/WalkSurface.h"

#include <string>
#include <vector>

// A finished surface of cells `cell` wide from a picture, row 0 (lowest y) first: any letter
// but '.' holds a node, whose height is the letter's digit value when it is one, else 0.
inline void BuildSurface(WalkSurface& surface, const std::vector<std::string>& rows,
                         float cellX = 1.0f, float cellY = 1.0f)
{
    const int columns = int(rows[0].size());
    surface.CreateGrid(0.0f, 0.0f, cellX * float(columns - 1), cellY * float(rows.size() - 1),
                       columns, int(rows.size()));
    for (int row = 0; row < int(rows.size()); ++row)
        for (int column = 0; column < columns; ++column)
        {
            const char entry = rows[size_t(row)][size_t(column)];
            if (entry != '.')
                surface.SetCell(row, column, entry >= '0' && entry <= '9' ? entry - '0' : 0.0f);
        }
    surface.Finish(nullptr);
}
