// Tests of CObjectList: which geometry objects its name patterns pick, when the callback is
// offered them, what a refusal and a bad pattern or file do.
#include "Scene/ObjectList.h"

#include "Scene/GeomObject.h"
#include "Scene/Light.h"
#include "Scene/SceneFixture.h"

#include <map>
#include <memory>

namespace
{
class ObjectListTest : public SceneTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because the lines below use its scene.
        SceneTest::SetUp();
        // The names differ from the patterns by case, by a prefix or by one digit, so a loose
        // match would pick up an extra object.
        for (const char* name :
             {"Underwater_01", "underwater_01", "Lake_Underwater", "Bridge_01", "Bridge_02"})
            scene->AddObject(new GeomObject(name));
        ScenePack::Scene pack;
        // The light's name fits the underwater patterns, so only its kind can keep it from being
        // offered.
        scene->AddObject(new Light(*PackMessages::AddLight(pack, "Underwater_Lamp")));
        list = std::make_shared<CObjectList>(scene.get());
    }

    void LoadPatterns(const std::string& text)
    {
        WriteBytes("Objects.txt", text);
        list->Load("Objects.txt");
    }

    // Records each offer by name and accepts as told.
    CObjectList::Callback Recording(bool accept)
    {
        return [this, accept](GeomObject* object)
        {
            // An entry appears with its first offer, so a name missing from the map was not
            // offered at all.
            ++offers[object->name];
            return accept;
        };
    }

    std::shared_ptr<CObjectList> list;
    std::map<std::string, int> offers;
};

// Expected counts are compared as whole maps, so an unexpected name fails a test just as a wrong
// count does.
typedef std::map<std::string, int> Offers;
} // namespace

TEST_F(ObjectListTest, WholeCaseSensitiveNamesOfGeometryObjectsAreOfferedOnceTheCallbackIsSet)
{
    // Lines may end in CR LF. The second pattern takes digits 2 to 9, which leaves Bridge_01 out.
    LoadPatterns("Underwater.*\r\nBridge_0[2-9]\r\n");
    EXPECT_TRUE(offers.empty());
    list->SetCallback(Recording(true));
    EXPECT_EQ((Offers{{"Bridge_02", 1}, {"Underwater_01", 1}}), offers);
    // An accepted object is selected and is not offered again, so the counts stay at 1.
    list->Update();
    list->Update();
    EXPECT_EQ((Offers{{"Bridge_02", 1}, {"Underwater_01", 1}}), offers);
    EXPECT_EQ(2u, list->GetSelected().size());
    EXPECT_EQ(1u, list->GetSelected().count(scene->GetGeomObject("Underwater_01")));
}

TEST_F(ObjectListTest, ARefusedObjectIsOfferedOncePerMatchingPatternAtEveryUpdate)
{
    list->SetCallback(Recording(false));
    // With the callback already in place, loading makes the offers itself. Both patterns match
    // Underwater_01, which gives 2 offers, and the following update adds 2 more.
    LoadPatterns("Under.*\nUnderwater_0.\n");
    EXPECT_EQ((Offers{{"Underwater_01", 2}}), offers);
    list->Update();
    EXPECT_EQ((Offers{{"Underwater_01", 4}}), offers);
    EXPECT_TRUE(list->GetSelected().empty());
}

TEST_F(ObjectListTest, AnInvalidPatternIsLoggedOnceAndMatchesNothingWhileTheOthersWork)
{
    LoadPatterns("(unclosed\nBridge_01\n[z-a]\n");
    list->SetCallback(Recording(true));
    // A new object gives the update something fresh to match. No valid pattern fits it, and the
    // bad ones must not be logged again.
    scene->AddObject(new GeomObject("Bridge_03"));
    list->Update();
    EXPECT_EQ((Offers{{"Bridge_01", 1}}), offers);
    const std::string log = NewLog();
    const std::string line = "Error: invalid object name pattern \"(unclosed\"\n";
    EXPECT_NE(std::string::npos, log.find(line)) << log;
    // The first and last occurrences coincide, so the line appears exactly once.
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    EXPECT_NE(std::string::npos, log.find("Error: invalid object name pattern \"[z-a]\"\n"));
}

TEST_F(ObjectListTest, AFileThatCannotBeReadKeepsThePatterns)
{
    LoadPatterns("Bridge_01\n");
    list->Load("Missing.txt");
    EXPECT_NE(std::string::npos,
              NewLog().find("Error: Failed to open strings file name \"Missing.txt\".\n"));
    // The callback is set only after the failed load, so the offer that follows can only come from
    // the patterns loaded before.
    list->SetCallback(Recording(true));
    EXPECT_EQ((Offers{{"Bridge_01", 1}}), offers);
}

TEST(ObjectListWithoutSceneTest, OffersNothing)
{
    // With neither a scene nor patterns, setting the callback must still be accepted and must make
    // no calls.
    CObjectList list(nullptr);
    int offers = 0;
    list.SetCallback(
        [&](GeomObject*)
        {
            ++offers;
            return true;
        });
    EXPECT_EQ(0, offers);
}
