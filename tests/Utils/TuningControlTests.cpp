// The tuning control: path resolution, value access with defaults, links of one to five
// parameters, alias rules with their sed-style targets, the removal of links by pattern and by
// owner, and owners that outlive their tree or not.
#include "Utils/Log.h"
#include "Utils/TuningControl.h"
#include "Utils/TuningTree.h"

#include <boost/bind/bind.hpp>
#include <gtest/gtest.h>

#include <memory>

using namespace boost::placeholders;

namespace
{
// Drives TuningControl through its public calls and checks which callbacks run, in what order and
// with which values. The fixture gives each test a fresh control and a Recorder, whose bound
// callbacks append their arguments to one list. Adding a link already calls its callback, as does
// moving a link by an alias, so many tests clear the list before the step they measure. Writing
// through GetValueRef only stores a number; CallLinks or CallAllLinks has to follow before
// callbacks see it. The last test uses its own control and owner, because it decides which of them
// is destroyed first.
typedef std::vector<std::vector<float>> Calls;

// Records every call of the callbacks bound to it.
struct Recorder
{
    void One(float a) { calls.push_back({a}); }
    void Two(float a, float b) { calls.push_back({a, b}); }
    void Five(float a, float b, float c, float d, float e) { calls.push_back({a, b, c, d, e}); }
    Calls calls;
};

// Keeps the container's order, so a test can read from it the order in which the leaves were
// created.
std::vector<std::string> LeafNames(TuningControl::CBranch& branch)
{
    std::vector<std::string> names;
    for (const auto& leaf : branch.leaves)
        names.push_back(leaf.first);
    return names;
}

class TuningControlTest : public ::testing::Test
{
protected:
    // The bound callback holds the address of the fixture's recorder, so every copy of it appends
    // to the same list and may be called only while the fixture lives.
    TuningControl::Callback1 One() { return boost::bind(&Recorder::One, &recorder, _1); }
    TuningControl::Callback2 Two() { return boost::bind(&Recorder::Two, &recorder, _1, _2); }

    TuningControl tuning;
    Recorder recorder;
};
} // namespace

TEST_F(TuningControlTest, GetValueCreatesWithTheDefaultOnce)
{
    float* first = tuning.GetValue("Fog.Start", 5);
    // The leaf exists by now, so the default 7 is ignored and the pointer to the stored 5 comes
    // back.
    float* second = tuning.GetValue("Fog.Start", 7);
    EXPECT_EQ(first, second);
    EXPECT_EQ(5.0f, *second);
    EXPECT_EQ(first, &tuning.GetValueRef("Fog.Start"));
    ASSERT_NE(nullptr, tuning.GetRoot().FindBranch("Fog"));
}

TEST_F(TuningControlTest, AccessClearsTheUnusedMarkAndFindOrCreateDoesNot)
{
    // The leading # makes the parsed parameter start out marked unused.
    ASSERT_TRUE(tuning.ParseLine("#Cam.BlackTime 2"));
    // Looking the leaf up with GetValue would clear the very mark being tested. The reference is
    // kept so that the later check reads the same leaf after the access.
    TuningControl::CLeaf& leaf = tuning.FindOrCreateLeaf("Cam.BlackTime");
    EXPECT_TRUE(leaf.info.unused);
    // The file's value wins over the code's default.
    EXPECT_EQ(2.0f, *tuning.GetValue("Cam.BlackTime", 9));
    EXPECT_FALSE(leaf.info.unused);
}

TEST_F(TuningControlTest, PathsResolveByExactPartsAndCreateBesideOtherKinds)
{
    tuning.GetValueRef("A.B.c") = 1;
    EXPECT_TRUE(tuning.Exists("A.B.c"));
    EXPECT_FALSE(tuning.Exists("A.B"));
    EXPECT_FALSE(tuning.Exists("a.B.c"));
    EXPECT_FALSE(tuning.Exists("A.B.c.d"));
    // At this point B exists only as a branch, made on the way to c; the leaf B appears with the
    // next write.
    EXPECT_EQ(nullptr, tuning.GetRoot().FindBranch("A")->FindLeaf("B"));

    // A last part naming a branch gets a leaf beside it; empty parts stay.
    tuning.GetValueRef("A.B") = 2;
    // The path splits into "A", "" and "x", so the middle part becomes a branch with an empty
    // name.
    tuning.GetValueRef("A..x") = 3;
    TuningControl::CBranch& a = *tuning.GetRoot().FindBranch("A");
    EXPECT_EQ(1.0f, tuning.GetValueRef("A.B.c"));
    EXPECT_EQ(2.0f, a.FindLeaf("B")->values[0].value);
    ASSERT_NE(nullptr, a.FindBranch(""));
    EXPECT_EQ(3.0f, a.FindBranch("")->FindLeaf("x")->values[0].value);
}

TEST_F(TuningControlTest, OneParameterLinkFiresAtOnceOnAMissingParameter)
{
    tuning.AddParameterLink("Cars.Speed", One());
    // The missing parameter is created with 0 and passed to the callback while the link is being
    // added.
    EXPECT_EQ((Calls{{0}}), recorder.calls);
    EXPECT_TRUE(tuning.Exists("Cars.Speed"));
    tuning.GetValueRef("Cars.Speed") = 4;
    tuning.CallLinks("Cars.Speed");
    // A path without links is accepted and calls nothing, so the list gains just the {4} from the
    // call before.
    tuning.CallLinks("Cars.Other");
    EXPECT_EQ((Calls{{0}, {4}}), recorder.calls);
}

TEST_F(TuningControlTest, MultiParameterLinkIsStoredAndCalledOncePerPath)
{
    tuning.GetValueRef("a") = 1;
    tuning.AddParameterLink("a", "m2", Two());
    tuning.GetValueRef("m2") = 2;
    // Adding calls the link once, although it is stored under both paths. m2 did not exist yet and
    // was read as 0.
    EXPECT_EQ((Calls{{1, 0}}), recorder.calls);
    recorder.calls.clear();
    tuning.CallAllLinks();
    // CallAllLinks goes through the entries path by path and meets this link under "a" and again
    // under "m2", hence two equal calls.
    EXPECT_EQ((Calls{{1, 2}, {1, 2}}), recorder.calls);
}

TEST_F(TuningControlTest, FiveParameterLinkCreatesMissingParametersLastFirst)
{
    // Created ahead of the link, so p.c keeps its value 3 and its place at the front of the
    // branch.
    tuning.GetValueRef("p.c") = 3;
    tuning.AddParameterLink("p.a", "p.b", "p.c", "p.d", "p.e",
                            boost::bind(&Recorder::Five, &recorder, _1, _2, _3, _4, _5));
    EXPECT_EQ((Calls{{0, 0, 3, 0, 0}}), recorder.calls);
    // After c come the missing parameters in the order e, d, b, a, from the last argument to the
    // first.
    EXPECT_EQ((std::vector<std::string>{"c", "e", "d", "b", "a"}),
              LeafNames(*tuning.GetRoot().FindBranch("p")));
}

TEST_F(TuningControlTest, CallLinksCallsOneParameterLinksFirst)
{
    std::vector<std::string> order;
    tuning.AddParameterLink("x", "y", [&](float, float) { order.push_back("xy"); });
    tuning.AddParameterLink("x", [&](float) { order.push_back("x"); });
    // Drops the entries made while adding, which ran in the opposite order: "xy", then "x".
    order.clear();
    tuning.CallLinks("x");
    EXPECT_EQ((std::vector<std::string>{"x", "xy"}), order);
}

TEST_F(TuningControlTest, MaterialAliasRedirectsEarlierLinks)
{
    const std::string source = "Scene.Materials.Bump_Snow_Landscape_02.SpecularLevel";
    const std::string target = "BumpMaterials.Snow.SpecularLevel";
    tuning.GetValueRef(source) = 9;
    tuning.AddParameterLink(source, One());
    recorder.calls.clear();

    // For the source path the lazy first group takes "Snow", the following _.+ takes
    // "_Landscape_02", and the second group takes "SpecularLevel", which gives the target path
    // above.
    tuning.AddParameterAlias(".*Materials\\.[Bb]ump_(.+?)_.+\\.(.+)", "BumpMaterials.\\1.\\2");
    // The moved link is called at once with the target's value. The target was just created with
    // 0; the source's 9 is not carried over.
    EXPECT_EQ((Calls{{0}}), recorder.calls);
    // FindOrCreateLeaf is used for both checks because it leaves the unused mark as it is.
    EXPECT_TRUE(tuning.FindOrCreateLeaf(source).info.unused);
    EXPECT_FALSE(tuning.FindOrCreateLeaf(target).info.unused);

    tuning.GetValueRef(target) = 6;
    recorder.calls.clear();
    tuning.CallAllLinks();
    EXPECT_EQ((Calls{{6}}), recorder.calls);
}

TEST_F(TuningControlTest, AliasNeedsAFullMatch)
{
    tuning.AddParameterLink("Scene.MaterialsX", One());
    tuning.AddParameterAlias("Materials", "Other");
    // An empty string is the answer for a path that no rule matches. The pattern covers just the
    // tail of this path, which is not enough.
    EXPECT_EQ("", tuning.ResolveAlias("Scene.Materials"));
    EXPECT_FALSE(tuning.Exists("Other"));
    EXPECT_EQ(1u, recorder.calls.size());
}

TEST_F(TuningControlTest, SedStyleFormat)
{
    // & stands for the whole match and \1 to \9 for groups, where a group the pattern lacks gives
    // nothing. A backslash before another character yields that character, so \n becomes a plain
    // n, and a backslash at the very end is dropped.
    struct Case
    {
        const char* format;
        const char* result;
    } cases[] = {
        {"[&]", "[ab.cd]"},     {"\\2-\\1", "cd-ab"}, {"x\\9y", "xy"},
        {"\\&\\\\\\n", "&\\n"}, {"end\\", "end"},
    };
    for (const Case& c : cases)
    {
        // A new control per case keeps the rules of earlier cases, which have the same pattern,
        // from answering.
        TuningControl t;
        t.AddParameterAlias("(\\w+)\\.(\\w+)", c.format);
        EXPECT_EQ(c.result, t.ResolveAlias("ab.cd")) << c.format;
    }
}

TEST_F(TuningControlTest, AliasOntoItselfKeepsTheLinkAndCallsItOnce)
{
    tuning.AddParameterLink("Self.x", One());
    tuning.AddParameterAlias("Self\\..*", "&");
    // One call from adding the link and one from the alias moving it onto its own path.
    EXPECT_EQ(2u, recorder.calls.size());
    // Source and target are the same leaf here, so the mark put on a source must not remain on it.
    EXPECT_FALSE(tuning.FindOrCreateLeaf("Self.x").info.unused);
    tuning.CallAllLinks();
    EXPECT_EQ(3u, recorder.calls.size());
}

TEST_F(TuningControlTest, InvalidPatternIsLoggedAndMatchesNothing)
{
    tuning.AddParameterLink("a", One());
    // The log is shared by the whole process; remembering its length limits the search to what
    // this test writes.
    const size_t mark = g_Log.GetText().size();
    EXPECT_NO_THROW(tuning.AddParameterAlias("(unclosed", "x"));
    EXPECT_NO_THROW(tuning.RemoveParameterLinks("[z-a]"));
    EXPECT_EQ("", tuning.ResolveAlias("(unclosed"));
    const std::string log = g_Log.GetText().substr(mark);
    EXPECT_NE(std::string::npos, log.find("Error: invalid pattern \"(unclosed\"\n"));
    EXPECT_NE(std::string::npos, log.find("Error: invalid pattern \"[z-a]\"\n"));
    tuning.CallAllLinks();
    // The calls are the one on adding and the one from CallAllLinks, so the rejected removal
    // pattern left the link in place.
    EXPECT_EQ(2u, recorder.calls.size());
}

TEST_F(TuningControlTest, RemoveParameterLinksErasesOnlyMatchingEntries)
{
    tuning.AddParameterLink("Scene.Car.Paint", One());
    tuning.AddParameterLink("Scene.Carpet.Paint", One());
    // Stored under both paths. The pattern removes the Scene.Car.Glass entry alone, and the other
    // entry still passes both values.
    tuning.AddParameterLink("Scene.Car.Glass", "Other.Glass", Two());
    recorder.calls.clear();
    tuning.RemoveParameterLinks("Scene\\.Car\\..*");
    tuning.CallAllLinks();
    // What stays: the Carpet link and the two-parameter entry under Other.Glass.
    EXPECT_EQ((Calls{{0}, {0, 0}}), recorder.calls);
}

TEST_F(TuningControlTest, OwnerLinksGoWhereverAnAliasMovedThem)
{
    // Only the address serves as the owner's tag; the value is never read.
    int owner = 0;
    tuning.AddParameterLink("Scene.Materials.Bump_Snow_A.Gloss", One(), &owner);
    tuning.AddParameterLink("Scene.Lamp.Color.r", "Scene.Lamp.Color.g", Two(), &owner);
    tuning.AddParameterLink("Scene.Other", One());
    tuning.AddParameterAlias(".*Materials\\.[Bb]ump_(.+?)_.+\\.(.+)", "BumpMaterials.\\1.\\2");
    ASSERT_TRUE(tuning.HasLinks("BumpMaterials.Snow.Gloss"));

    // A null owner removes nothing: Scene.Other, added without an owner, is still called at the
    // end.
    tuning.RemoveOwnerLinks(nullptr);
    tuning.RemoveOwnerLinks(&owner);
    EXPECT_FALSE(tuning.HasLinks("BumpMaterials.Snow.Gloss"));
    EXPECT_FALSE(tuning.HasLinks("Scene.Lamp.Color.g"));
    recorder.calls.clear();
    tuning.CallAllLinks();
    EXPECT_EQ((Calls{{0}}), recorder.calls);
}

TEST_F(TuningControlTest, ALinkRemovedWhileLinksAreCalledIsNotCalledAgain)
{
    int owner = 0;
    std::vector<std::string> order;
    tuning.AddParameterLink("a", [&](float) { order.push_back("a"); });
    // Adding runs this callback too, but no owned link exists yet. It takes effect during
    // CallAllLinks, where it removes the next link of the same path and the one under "c" while
    // the walk is under way.
    tuning.AddParameterLink("b", [&](float) { tuning.RemoveOwnerLinks(&owner); });
    tuning.AddParameterLink(
        "b", [&](float) { order.push_back("b"); }, &owner);
    tuning.AddParameterLink(
        "c", [&](float) { order.push_back("c"); }, &owner);
    tuning.AddParameterLink("d", [&](float) { order.push_back("d"); });
    order.clear();
    tuning.CallAllLinks();
    EXPECT_EQ((std::vector<std::string>{"a", "d"}), order);
    EXPECT_FALSE(tuning.HasLinks("c"));
    EXPECT_TRUE(tuning.HasLinks("d"));
}

TEST_F(TuningControlTest, TheSameAliasAddedAgainMovesTheLinksAddedSince)
{
    const char* pattern = "Old\\.(.+)";
    tuning.AddParameterLink("Old.x", One());
    tuning.AddParameterAlias(pattern, "New.\\1");
    tuning.AddParameterLink("Old.y", One());
    // The repeated rule is applied again to the links present now, so Old.y, added after the first
    // time, ends up under New as well.
    tuning.AddParameterAlias(pattern, "New.\\1");
    EXPECT_TRUE(tuning.HasLinks("New.x"));
    EXPECT_TRUE(tuning.HasLinks("New.y"));
    EXPECT_FALSE(tuning.HasLinks("Old.y"));
    // The rule also resolves paths that never had a link or a parameter.
    EXPECT_EQ("New.z", tuning.ResolveAlias("Old.z"));
}

// Whichever of tree and owner goes first, the other is left sound.
TEST(TuningLinkOwnerTest, LinksGoWithTheOwnerAndATreeGoneFirstIsLeftAlone)
{
    for (bool treeFirst : {false, true})
    {
        SCOPED_TRACE(treeFirst ? "tree first" : "owner first");
        auto tuning = std::make_unique<TuningControl>();
        auto owner = std::make_unique<TuningLinkOwner>();
        int calls = 0;
        tuning->AddParameterLink(
            "x", [&](float) { ++calls; }, owner->Tag(*tuning));
        if (treeFirst)
        {
            // With the tree gone first, the owner's destructor must not reach into it. This pass
            // has no expectations and succeeds by getting through both resets.
            tuning.reset();
            owner.reset();
            continue;
        }
        owner.reset();
        EXPECT_FALSE(tuning->HasLinks("x"));
        tuning->CallAllLinks();
        // The single call is the one made on adding; CallAllLinks finds no link once the owner is
        // gone.
        EXPECT_EQ(1, calls);
    }
}
