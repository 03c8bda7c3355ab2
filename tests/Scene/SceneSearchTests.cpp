// Tests of the scene's object search: whole names in name order with a type filter, numbered
// patterns up to the first gap, list files, and what a bad pattern or a missing file gives.
#include "Scene/GeomObject.h"
#include "Scene/Light.h"
#include "Scene/SceneFixture.h"

#include <string>
#include <vector>

namespace
{
class SceneSearchTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The names are added out of order, so a sorted result can't come from the order of
        // adding. The lower-case lamp_03 must not pass for Lamp_03.
        for (const char* name : {"Lamp_10", "Lamp_02", "Lamp_01", "Lamp_01_glass", "Lamp_04",
                                 "Hand1", "Hand2", "lamp_03"})
            scene->AddObject(new GeomObject(name));
        ScenePack::Scene pack;
        // Number 3 exists only as a light. It is the gap that ends a numbered search for geometry
        // objects, and it shows that the type filter works.
        scene->AddObject(new Light(*PackMessages::AddLight(pack, "Lamp_03")));
    }

    template <class T> static std::vector<std::string> Names(const std::vector<T*>& objects)
    {
        // The order of the objects is kept, so comparing two name lists also checks the order of
        // the result.
        std::vector<std::string> names;
        for (const T* object : objects)
            names.push_back(object->name);
        return names;
    }
};

typedef std::vector<std::string> NameList;
} // namespace

TEST_F(SceneSearchTest, WholeNamesOfTheTypeMatchInNameOrder)
{
    // Lamp_0 is only the beginning of some names and finds nothing, and Lamp_[0-9]+ leaves out
    // Lamp_01_glass, because the match must cover the whole name. An empty pattern matches no
    // object.
    const struct
    {
        const char* pattern;
        ObjectType type;
        NameList expected;
    } cases[] = {
        {"Lamp_[0-9]+", ObjectType::GeomObject, {"Lamp_01", "Lamp_02", "Lamp_04", "Lamp_10"}},
        {"Lamp_0", ObjectType::GeomObject, {}},
        {"Lamp_0.*", ObjectType::GeomObject, {"Lamp_01", "Lamp_01_glass", "Lamp_02", "Lamp_04"}},
        {"Lamp_0[0-9]", ObjectType::Light, {"Lamp_03"}},
        {"", ObjectType::GeomObject, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Names(scene->FindObjects(std::string(c.pattern), c.type)))
            << c.pattern;
}

TEST_F(SceneSearchTest, ANumberedPatternIsFilledFromOneUpToTheFirstGap)
{
    // Lamp_%02i is tried as Lamp_01, Lamp_02 and Lamp_03; the last finds no geometry object, so
    // Lamp_04 and Lamp_10 are not reached. Hand%02d already fails at Hand01, and Lamp_0%i at
    // Lamp_01, which is no light. A pattern without a number, such as Lamp_1., is searched once.
    const struct
    {
        const char* pattern;
        ObjectType type;
        NameList expected;
    } cases[] = {
        {"Lamp_%02i", ObjectType::GeomObject, {"Lamp_01", "Lamp_02"}},
        {"Lamp_%02lu.*", ObjectType::GeomObject, {"Lamp_01", "Lamp_01_glass", "Lamp_02"}},
        {"Hand%i", ObjectType::GeomObject, {"Hand1", "Hand2"}},
        {"Hand%02d", ObjectType::GeomObject, {}},
        {"Lamp_0%i", ObjectType::Light, {}},
        {"Lamp_1.", ObjectType::GeomObject, {"Lamp_10"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Names(scene->FindNumberedObjects(c.pattern, c.type))) << c.pattern;
}

TEST_F(SceneSearchTest, AnInvalidPatternIsLoggedAndMatchesNothing)
{
    // A numbered pattern is logged as its first filling, and the search ends there.
    const struct
    {
        const char* pattern;
        const char* logged;
    } cases[] = {
        {"(Lamp_01", "(Lamp_01"},
        {"Lamp_[9-0]%02i", "Lamp_[9-0]01"},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(scene->FindNumberedObjects(c.pattern).empty()) << c.pattern;
        const std::string line =
            "Error: invalid object name pattern \"" + std::string(c.logged) + "\"\n";
        const std::string log = NewLog();
        EXPECT_NE(std::string::npos, log.find(line)) << log;
        // The first and the last place of the line are the same only if it was logged once.
        EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    }
}

TEST_F(SceneSearchTest, AListFileGivesEachLinesGeometryObjectsInTurn)
{
    // The first line ends in a carriage return and a line feed, and the return must not become
    // part of the pattern. The broken line is logged and skipped, and the lines after it still
    // count.
    WriteBytes("Lamps.txt", "Lamp_1.*\r\n(broken\nLamp_0[12]\nLamp_10\n");
    // Lamp_10 is found by the first and the last line and stays in the result twice. The order is
    // that of the lines, with name order only inside one line. The extra parentheses keep the
    // macro from splitting the list at its commas.
    EXPECT_EQ((NameList{"Lamp_10", "Lamp_01", "Lamp_02", "Lamp_10"}),
              Names(scene->FindListedObjects("Lamps.txt")));
    EXPECT_NE(std::string::npos, NewLog().find("Error: invalid object name pattern \"(broken\"\n"));
    EXPECT_TRUE(scene->FindListedObjects("Missing.txt").empty());
    EXPECT_NE(std::string::npos,
              NewLog().find("Error: Failed to open strings file name \"Missing.txt\".\n"));
}
