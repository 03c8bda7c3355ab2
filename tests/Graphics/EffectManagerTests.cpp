// The effect manager: headers of listed effect files, the choice of an effect by pattern and map
// set or by name with and without the material set, loading on first request, the observers.
#include "EffectStorageTest.h"

#include "Graphics/Effect.h"
#include "Graphics/EffectUpdateObserver.h"

#include <string>
#include <vector>

namespace
{
// EffectText puts this behind the condition of each effect it builds, so such an effect loads with
// one technique named Main, which the test of the first request looks for.
const char* const kPass = "<Technique><Name>Main</Name><Pass>"
                          "<RenderState State=\"LIGHTING\" Value=\"FALSE\"/></Pass></Technique>";

// The textures become Texture elements in the order given, and an empty list leaves a Condition
// element with nothing in it. The strings go into the XML unescaped, so they must not hold markup
// characters such as < or &.
std::string EffectText(const std::string& name, const std::vector<std::string>& textures)
{
    std::string text = "<Effect><Name>" + name + "</Name><Condition>";
    for (const std::string& texture : textures)
        text += "<Texture>" + texture + "</Texture>";
    return text + "</Condition>" + kPass + "</Effect>";
}

class EffectManagerTest : public EffectStorageTest
{
protected:
    // All these files must exist before a test first asks the manager for an effect, because files
    // added after that first search are not found.
    void SetUp() override
    {
        EffectStorageTest::SetUp();
        Write("basicdiffuse.xml", EffectText("BasicDiffuse", {"Diffuse"}));
        Write("cgbasicdiffuse.xml", EffectText("CG.BasicDiffuse", {"Diffuse"}));
        Write("cgbasicbump.xml", EffectText("CG.BasicBump", {"Diffuse", "Bump"}));
        // This effect has no Condition element and the next one has an empty one. Both count as
        // needing no textures, so a search with an empty map list finds them.
        Write("basicplain.xml", "<Effect><Name>BasicPlain</Name></Effect>");
        Write("cgbasicempty.xml", "<Effect><Name>CG.BasicEmpty</Name><Condition/></Effect>");
        Write("waterdepth.xml", EffectText("WaterDepth", {}));
        Write("cgwaterdepth.xml", EffectText("CG.WaterDepth", {}));
        // Two files share the effect name Twin, so only their condition textures can decide which
        // one a search returns.
        Write("twindiffuse.xml", EffectText("Twin", {"Diffuse"}));
        Write("twinlight.xml", EffectText("Twin", {"Light"}));
        // The text is a valid effect, but the file is not an .xml file. The NotAnEffect case
        // expects that it is never listed.
        Write("notes.txt", EffectText("NotAnEffect", {}));
    }

    // A failed search becomes the string "(none)", so the case tables can state a miss in the same
    // column as a file name.
    std::string FoundFile(const std::vector<std::string>& maps, const std::string& pattern)
    {
        Effect* effect = Manager()->FindEffect(maps, pattern);
        return effect ? effect->GetFileName() : "(none)";
    }
};

TEST_F(EffectManagerTest, FindEffectPrefersTheMaterialSetAndMatchesWholeNames)
{
    struct Case
    {
        // An empty name stands for having no material set.
        const char* setName;
        std::vector<std::string> maps;
        const char* pattern;
        const char* file;
    };
    // The maps must equal the condition textures as a set: Bump and Diffuse match in either order,
    // while Bump alone finds nothing. A set without its own version falls back to the plain name,
    // as Twin does under CG. In the "C." case, a dot read as a wildcard would match the G of
    // CG.BasicDiffuse and give cgbasicdiffuse.xml instead.
    const Case cases[] = {
        {"CG", {"Diffuse"}, "Basic.*", "cgbasicdiffuse.xml"},
        {"", {"Diffuse"}, "Basic.*", "basicdiffuse.xml"},
        {"CG", {"Bump", "Diffuse"}, "Basic.*", "cgbasicbump.xml"},
        // No effect has Bump alone.
        {"CG", {"Bump"}, "Basic.*", "(none)"},
        {"CG", {}, "Basic.*", "cgbasicempty.xml"},
        {"", {}, "Basic.*", "basicplain.xml"},
        {"CG", {"Light"}, "Twin", "twinlight.xml"},
        {"CG", {"Diffuse"}, "Twin", "twindiffuse.xml"},
        // A part of the name is not enough.
        {"", {"Diffuse"}, "Diffuse", "(none)"},
        // Without its group the alternative would leave the set name behind.
        {"CG", {"Diffuse"}, "BasicBump|BasicDiffuse", "cgbasicdiffuse.xml"},
        // The set name is literal: its dot matches only a dot.
        {"C.", {"Diffuse"}, "BasicDiffuse", "basicdiffuse.xml"},
        {"", {}, "NotAnEffect", "(none)"},
    };
    for (const Case& c : cases)
    {
        // Each case needs a new manager, because a set name left by the case before would count as
        // already set.
        EffectManager::DeleteInstance();
        Manager()->SetMaterialSetName(c.setName);
        EXPECT_EQ(c.file, FoundFile(c.maps, c.pattern))
            << "set \"" << c.setName << "\", pattern " << c.pattern;
    }
}

TEST_F(EffectManagerTest, GetEffectTriesTheSetPrefixedNameFirst)
{
    struct Case
    {
        const char* setName;
        const char* name;
        const char* file;
    };
    // Names are compared literally here, unlike in FindEffect, so "Water.*" finds nothing.
    // BasicPlain has no CG version and is found by its plain name after the prefixed one fails.
    const Case cases[] = {
        {"CG", "WaterDepth", "cgwaterdepth.xml"},
        {"", "WaterDepth", "waterdepth.xml"},
        {"CG", "BasicPlain", "basicplain.xml"},
        {"CG", "Water.*", "(none)"},
        {"CG", "Missing", "(none)"},
    };
    for (const Case& c : cases)
    {
        EffectManager::DeleteInstance();
        Manager()->SetMaterialSetName(c.setName);
        Effect* effect = Manager()->GetEffect(c.name);
        EXPECT_EQ(c.file, effect ? effect->GetFileName() : "(none)") << c.setName << " " << c.name;
    }
}

TEST_F(EffectManagerTest, AnInvalidPatternIsLoggedAndMatchesNothing)
{
    Manager()->SetMaterialSetName("CG");
    // The group is never closed, so this is no valid regular expression. The log quotes the
    // pattern as the caller gave it, without the set name.
    EXPECT_EQ(nullptr, Manager()->FindEffect({"Diffuse"}, "Basic(.*"));
    EXPECT_NE(std::string::npos, NewLog().find("Error: invalid effect name pattern \"Basic(.*\""))
        << NewLog();
}

TEST_F(EffectManagerTest, AnEffectIsParsedOnceOnItsFirstRequest)
{
    Effect* first = Manager()->FindEffect({"Diffuse"}, "BasicDiffuse");
    ASSERT_NE(nullptr, first);
    // The technique is already there when the search returns, so the file was parsed within that
    // call.
    ASSERT_EQ(1u, first->GetTechniques().size());
    EXPECT_EQ("Main", first->GetTechniques()[0].GetName());
    EXPECT_EQ("BasicDiffuse", first->GetName());
    EXPECT_FALSE(first->IsMetaEffect());
    // Equal pointers, from a lookup by name and from a wider pattern, show that later requests
    // return the object already loaded.
    EXPECT_EQ(first, Manager()->GetEffect("BasicDiffuse"));
    EXPECT_EQ(first, Manager()->FindEffect({"Diffuse"}, "Basic.*"));
}

TEST_F(EffectManagerTest, FilesAddedAfterTheFirstSearchAreNotSeen)
{
    // This failed lookup is what makes the manager read its list of files. Without it the list
    // would be read after the Write below and the effect would be found.
    ASSERT_EQ(nullptr, Manager()->GetEffect("Latecomer"));
    Write("latecomer.xml", EffectText("Latecomer", {}));
    EXPECT_EQ(nullptr, Manager()->GetEffect("Latecomer"));
}

TEST_F(EffectManagerTest, ParserMessagesAreLoggedWithTheFileName)
{
    // The RenderState lacks its Value, which gives a parser message but does not stop the effect
    // from loading. The file is written before the first search, so it is listed.
    Write("badstate.xml", "<Effect><Name>BadState</Name><Technique><Pass>"
                          "<RenderState State=\"LIGHTING\"/></Pass></Technique></Effect>");
    ASSERT_NE(nullptr, Manager()->GetEffect("BadState"));
    EXPECT_NE(std::string::npos, NewLog().find("Messages on load effect file badstate.xml:\n"))
        << NewLog();
}

TEST_F(EffectManagerTest, SecondMaterialSetNameIsReportedAndTakesEffect)
{
    Manager()->SetMaterialSetName("CG");
    EXPECT_EQ(std::string::npos, NewLog().find("already set"));
    // Even an empty name counts as a second one and is reported.
    Manager()->SetMaterialSetName("");
    EXPECT_NE(std::string::npos,
              NewLog().find("EffectManager::SetMaterialSetName(): Material set name is already "
                            "set. Loaded materials won't be changed.\n"));
    // If CG were still in force, this would be cgwaterdepth.xml.
    EXPECT_EQ("waterdepth.xml", Manager()->GetEffect("WaterDepth")->GetFileName());
}

// --- Header reading ----------------------------------------------------------

class EffectHeaderTest : public EffectStorageTest
{
};

TEST_F(EffectHeaderTest, ReadsOnlyTheRootsNameAndConditionTexturesCaseSensitively)
{
    struct Case
    {
        const char* text;
        const char* name;
        std::vector<std::string> textures;
    };
    // In the first case the first Name in exact case wins and the second Condition is ignored,
    // while an empty Texture still counts as an empty string. The root element may have any name.
    // In the last case the unclosed elements empty the whole header, even the Name that came
    // before the damage.
    const Case cases[] = {
        {"<Effect><name>lower</name><NAME>upper</NAME><Name>Real</Name><Name>Second</Name>"
         "<Condition><texture>Diffuse</texture><Texture Type=\"x\">Light</Texture><Texture/>"
         "</Condition><Condition><Texture>Bump</Texture></Condition></Effect>",
         "Real",
         {"Light", ""}},
        // A technique's Name is not the effect's.
        {"<Effect><Technique><Name>Inner</Name></Technique></Effect>", "", {}},
        {"<Whatever><Name><![CDATA[Data]]></Name><condition><Texture>Diffuse</Texture>"
         "</condition></Whatever>",
         "Data",
         {}},
        {"<?xml version=\"1.0\"?>\n<!-- header -->\n<Effect>\n  <Name>Spaced</Name>\n"
         "  <Condition>\n    <Texture>Diffuse</Texture>\n  </Condition>\n</Effect>\n",
         "Spaced",
         {"Diffuse"}},
        {"<Effect><Name>Broken</Name><Condition>", "", {}},
    };
    Storage::IStorage& storage = Storage::CMainStorage::GetInstance();
    for (const Case& c : cases)
    {
        Write("header.xml", c.text);
        EffectFile file(&storage, nullptr, "header.xml");
        file.ReadHeader();
        EXPECT_EQ(c.name, file.GetEffectName()) << c.text;
        EXPECT_EQ(c.textures, file.GetConditionTextures()) << c.text;
    }
}

TEST_F(EffectHeaderTest, AFileThatCannotBeOpenedStaysListedWithAnEmptyHeader)
{
    EffectFile file(&Storage::CMainStorage::GetInstance(), nullptr, "vanished.xml");
    file.ReadHeader();
    EXPECT_EQ("", file.GetEffectName());
    EXPECT_NE(std::string::npos,
              NewLog().find("Error: Failed to open effect file \"vanished.xml\".\n"));
    // The returned weak pointer is still alive, so an effect exists and is owned elsewhere
    // although the file could not be read.
    EXPECT_FALSE(file.LoadEffect().expired());
}

// --- Observers ---------------------------------------------------------------

class CountingObserver : public EffectUpdateObserver
{
public:
    // The vector is shared by several observers, which makes their call order visible. It is not
    // owned and must outlive them all.
    explicit CountingObserver(std::vector<const CountingObserver*>* calls) : m_pCalls(calls) {}
    void OnEffectUpdate(const std::weak_ptr<Effect>& effect) override
    {
        m_pCalls->push_back(this);
        // Holding a shared pointer keeps the effect alive for the later comparison. It would be
        // null for an effect already gone.
        last = effect.lock();
    }
    std::shared_ptr<Effect> last;

private:
    std::vector<const CountingObserver*>* m_pCalls;
};

class EffectObserverTest : public EffectStorageTest
{
};

TEST_F(EffectObserverTest, ObserversHearNotificationsInRegistrationOrderWhileTheyLive)
{
    std::vector<const CountingObserver*> calls;
    auto effect = std::make_shared<Effect>();
    CountingObserver first(&calls);
    {
        CountingObserver second(&calls);
        // A copy is registered in its own right, and it reports to the same vector as its source.
        CountingObserver copy(second);
        Manager()->Notify(effect);
        EXPECT_EQ((std::vector<const CountingObserver*>{&first, &second, &copy}), calls);
        EXPECT_EQ(effect, second.last);
    }
    // The inner observers are destroyed by now, so the second notification must reach the first
    // one alone.
    calls.clear();
    Manager()->Notify(effect);
    EXPECT_EQ(std::vector<const CountingObserver*>{&first}, calls);
}

TEST_F(EffectObserverTest, UnregisteringRemovesEveryEntryOfTheObserver)
{
    std::vector<const CountingObserver*> calls;
    CountingObserver observer(&calls);
    // Construction has already registered the observer, so this call adds a second entry for it.
    Manager()->Register(&observer);
    ASSERT_EQ(2u, Manager()->GetObservers().size());
    Manager()->Unregister(&observer);
    EXPECT_TRUE(Manager()->GetObservers().empty());
    // Unregistering an observer that is no longer listed changes nothing.
    Manager()->Unregister(&observer);
    EXPECT_TRUE(Manager()->GetObservers().empty());
}

TEST_F(EffectObserverTest, AnObserverThatOutlivesTheManagerMakesNoNewOne)
{
    std::vector<const CountingObserver*> calls;
    {
        CountingObserver observer(&calls);
        // The observer is destroyed at the end of this block, after the manager. Its destructor
        // must not create a new manager just to unregister, which the null instance below
        // confirms.
        EffectManager::DeleteInstance();
    }
    EXPECT_EQ(nullptr, EffectManager::ExistingInstance());
}
} // namespace
