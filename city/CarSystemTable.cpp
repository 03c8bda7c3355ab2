// CarSystem: stand-in for the road table, replaced by its implementation.
#include "city/CarSystem.h"

const std::vector<CarSegmentRow>& CarSegmentTable()
{
    static const std::vector<CarSegmentRow> rows;
    return rows;
}
const std::vector<std::pair<int, int>>& CarLinkedSegments()
{
    static const std::vector<std::pair<int, int>> pairs;
    return pairs;
}
const std::vector<std::pair<int, int>>& CarCrossingTable()
{
    static const std::vector<std::pair<int, int>> pairs;
    return pairs;
}
std::string CarSegmentName(int)
{
    return {};
}
void CarSystem::BuildSegmentTable() {}
void CarSystem::LinkSegments(const std::string&, const std::string&) {}
void CarSystem::AddCrossing(const std::string&, const std::string&) {}
void CarSystem::BuildCrossings() {}
std::vector<std::vector<std::string>> CarSystem::EnumerateRoutes(const std::string&) const
{
    return {};
}
