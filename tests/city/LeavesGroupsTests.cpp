// Tests of the foliage groups read from the lines of "Leaves.txt": headers, dropped empty
// groups, the objects each pattern line adds, and lines that are not patterns.
#include "city/LeavesGroups.h"

#include "Scene/GeomObject.h"
#include "Scene/SceneFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class LeavesGroupsTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        for (const char* name : {"Tree_01", "Tree_02", "Bush_01", "Wall_01"})
            scene->AddObject(new GeomObject(name));
    }

    // Each group as "name: object object ...".
    std::vector<std::string> Read(const std::vector<std::string>& lines)
    {
        std::vector<std::string> described;
        for (const LeavesGroup& group : ReadLeavesGroups(lines, *scene))
        {
            std::string text = group.name + ":";
            for (const GeomObject* object : group.objects)
                text += " " + object->name;
            described.push_back(text);
        }
        return described;
    }
};

TEST_F(LeavesGroupsTest, HeadersOpenGroupsAndEmptyGroupsAreDropped)
{
    EXPECT_EQ((std::vector<std::string>{"Trees: Tree_01 Tree_02", "Bushes: Bush_01"}),
              Read({"[Trees]", "Tree_.*", "[Empty]", "", "[Bushes]", "Bush_01"}));
}

TEST_F(LeavesGroupsTest, OddLinesReadAsTheFileMeansThem)
{
    struct Case
    {
        std::vector<std::string> lines;
        std::vector<std::string> groups;
    } cases[] = {
        // The last character goes whatever it is; two-character headers are no headers.
        {{"[AB", "Tree_01", "[A", "Bush_01"}, {"A: Tree_01 Bush_01"}},
        // Objects before any header: a group without a name.
        {{"Wall_01", "[Trees]", "Tree_02"}, {": Wall_01", "Trees: Tree_02"}},
        // Two lines naming one object add it twice.
        {{"[Trees]", "Tree_01", "Tree_0[1]"}, {"Trees: Tree_01 Tree_01"}},
        // A bad expression matches nothing; a name matches whole only.
        {{"[Trees]", "Tree_(", "Tree", "Tree_02"}, {"Trees: Tree_02"}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lines.empty() ? "" : c.lines[0]);
        EXPECT_EQ(c.groups, Read(c.lines));
    }
}
} // namespace
