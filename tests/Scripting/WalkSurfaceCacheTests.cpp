// The walk-surface cache read through the main storage: files that are refused with their
// lines, and the grid a good file gives, down to its last whole record.
#include "ScriptTestSupport.h"
#include "WalkSurfaceCacheSupport.h"

#include "Scripting/WalkSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// The space before the line break is part of the logged text, and the comparison is exact.
const char kBadFormat[] = "Error while loading surface, bad surface format. \n";
const char kBadVersion[] = "Error while loading surface, bad surface file header version. \n";
const char kOtherObject[] = "Warning trying to load surface, while object (to generate surface "
                            "from) is different from hashed. \n";

// Starts from a header that would be accepted and changes one field, so that a refusal can only
// come from that field. The lambdas capture nothing and so convert to the plain function pointer.
WalkSurfaceFile::Header Changed(void (*change)(WalkSurfaceFile::Header&))
{
    WalkSurfaceFile::Header header = CacheHeader(4, 3);
    change(header);
    return header;
}

TEST(WalkSurfaceCacheTest, RefusedFilesLeaveTheGridUnmade)
{
    const std::string good = CacheFileBytes(CacheHeader(4, 3), {{1, 1, 0.0f, 0.0f, 5.0f}});
    // The header is 13 words of 4 bytes, 52 in all, so 51 bytes fall one short. The missing and
    // the empty file both have no bytes; the present flag tells them apart, and only the empty one
    // is logged.
    const struct
    {
        const char* what;
        bool present;
        std::string bytes;
        std::string line;
    } cases[] = {
        {"missing", false, "", ""},
        {"empty", true, "", kBadFormat},
        {"short header", true, good.substr(0, 51), kBadFormat},
        {"format 1", true, CacheFileBytes(Changed([](auto& h) { h.format = 1; }), {}), kBadFormat},
        {"version 2", true, CacheFileBytes(Changed([](auto& h) { h.version = 2; }), {}),
         kBadVersion},
        {"hash Z differs", true, CacheFileBytes(Changed([](auto& h) { h.hashZ = 4; }), {}),
         kOtherObject},
        {"huge counts", true, CacheFileBytes(CacheHeader(2048, 2047), {}), kBadFormat},
        {"count 0", true, CacheFileBytes(CacheHeader(4, 0), {}), kBadFormat},
        {"count negative", true, CacheFileBytes(CacheHeader(-3, 3), {}), kBadFormat},
        {"size not a number", true,
         CacheFileBytes(Changed([](auto& h) { h.sizeX = std::numeric_limits<float>::quiet_NaN(); }),
                        {}),
         kBadFormat},
        {"size infinite", true,
         CacheFileBytes(Changed([](auto& h) { h.sizeY = std::numeric_limits<float>::infinity(); }),
                        {}),
         kBadFormat},
        {"size 0", true, CacheFileBytes(Changed([](auto& h) { h.sizeX = 0.0f; }), {}), kBadFormat},
        {"origin not a number", true,
         CacheFileBytes(
             Changed([](auto& h) { h.originY = std::numeric_limits<float>::quiet_NaN(); }), {}),
         kBadFormat},
    };
    for (const auto& test : cases)
    {
        // The storage is new for each case, so a file from the case before can't be found by the
        // missing one.
        ScriptStorage storage;
        if (test.present)
            storage.Add("Walk.bin", test.bytes);
        LogCapture log;
        WalkSurface surface;
        EXPECT_FALSE(surface.Load("Walk.bin", 1, 2, 3)) << test.what;
        EXPECT_EQ(test.line, log.Take()) << test.what;
        // A refused file must not leave a half-made grid behind.
        EXPECT_TRUE(surface.m_Rows.empty()) << test.what;
    }
}

// A grid of 4 x 3 cells has nodes in rows 0 to 3 and columns 0 to 4. Row 7 is therefore outside
// it, while row 3, column 4 is the far corner.
TEST(WalkSurfaceCacheTest, GoodFileGivesItsGridUpToTheLastWholeRecord)
{
    // Records in the shipped order, by column and then by row; their x and y are ignored.
    const std::vector<WalkSurfaceFile::Record> records = {
        {0, 0, 555.0f, 555.0f, 1.0f}, {1, 0, 0.0f, 0.0f, 2.0f},  {0, 1, 0.0f, 0.0f, 3.0f},
        {1, 1, 0.0f, 0.0f, 4.0f},     {7, 1, 0.0f, 0.0f, 99.0f}, {3, 4, 0.0f, 0.0f, -1.5f}};
    const WalkSurfaceFile::Record cut = {2, 2, 0.0f, 0.0f, 8.0f};
    std::string bytes = CacheFileBytes(CacheHeader(4, 3), records);
    // A record is five words, 20 bytes, so 19 of them make a cut one. The header written in front
    // of it is skipped.
    bytes += CacheFileBytes(CacheHeader(4, 3), {cut}).substr(WalkSurfaceFile::kHeaderSize, 19);

    ScriptStorage storage;
    storage.Add("Walk.bin", bytes);
    LogCapture log;
    WalkSurface surface;
    ASSERT_TRUE(surface.Load("Walk.bin", 1, 2, 3));
    EXPECT_EQ("", log.Take());
    // Loading alone doesn't make the surface valid; Finish is called before the grid is checked.
    EXPECT_FALSE(surface.m_Valid);
    surface.Finish(nullptr);

    EXPECT_EQ(4, surface.m_CountX);
    EXPECT_EQ(3, surface.m_CountY);
    // The cell sizes come from size over count, 8 / 4 and 3 / 3, and not from the 99 in the
    // header.
    EXPECT_FLOAT_EQ(2.0f, surface.m_CellSizeX);
    EXPECT_FLOAT_EQ(1.0f, surface.m_CellSizeY);
    // The record outside the grid is skipped, the cut one never read.
    ASSERT_EQ(5u, surface.GetAllNodes().size());
    EXPECT_EQ(nullptr, surface.GetEntry(2, 2));
    const WalkNode* first = surface.GetEntry(0, 0);
    EXPECT_FLOAT_EQ(10.0f, first->x);
    EXPECT_FLOAT_EQ(20.0f, first->y);
    EXPECT_FLOAT_EQ(1.0f, first->z);
    const WalkNode* last = surface.GetEntry(3, 4);
    ASSERT_NE(nullptr, last);
    // Positions follow from the origin and the cell size: 10 + 4 * 2 = 18 for the column and 20 +
    // 3 * 1 = 23 for the row.
    EXPECT_FLOAT_EQ(18.0f, last->x);
    EXPECT_FLOAT_EQ(23.0f, last->y);
    EXPECT_FLOAT_EQ(-1.5f, last->z);
    EXPECT_FLOAT_EQ(-1.5f, surface.m_LowestHeight);
    // The skipped record's height of 99 must not count here.
    EXPECT_FLOAT_EQ(4.0f, surface.m_HighestHeight);
    // The corner node is joined to its neighbours at (1, 0), (0, 1) and (1, 1), the diagonal
    // included.
    EXPECT_EQ(3u, first->edges.size());
    // The point is the middle of the first cell, the only one with all four corners present.
    EXPECT_TRUE(surface.IsOnSurface(D3DXVECTOR3(11.0f, 20.5f, 0.0f)));
}
} // namespace
