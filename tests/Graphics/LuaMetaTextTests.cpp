// Meta texts: splitting into pieces and Lua blocks, the output of a build, block failures,
// Variable reads, require from the storage, the Name and Condition blocks of a meta effect, the
// compile of the built text and the cache of built meta effects.
#include "EffectStorageTest.h"

#include "Graphics/Effect.h"
#include "Graphics/EffectLuaState.h"

#include <string>
#include <vector>

namespace
{
class LuaMetaTextTest : public EffectStorageTest
{
protected:
    // Runs the whole path from source to output: the source must be in place before SplitBlocks,
    // and the blocks must be split before Update runs them. The caller's variables are held by
    // pointer, so they have to outlive the call.
    std::string Build(const std::string& source, const CLuaMetaText::VariableMap& variables = {})
    {
        // A new object makes sure that no pieces, blocks or output of an earlier Build in the same
        // test are carried over.
        meta = CLuaMetaText();
        meta.luaState = &Manager()->GetLuaState();
        meta.sourceText = source;
        meta.SplitBlocks();
        accessed = meta.Update(variables);
        EXPECT_TRUE(meta.updated);
        return meta.outputText;
    }

    CLuaMetaText meta;
    // The names that the last build read through Variable without finding them in the caller's map
    // or having set them itself.
    std::set<std::string> accessed;
};

TEST_F(LuaMetaTextTest, BlocksAreReplacedByWhatTheyPrint)
{
    struct Case
    {
        const char* source;
        const char* output;
    };
    // print adds neither separators nor a line end, so print(1, 2) gives 12. A lone \n is written
    // as \r\n while an existing \r\n stays as it is. Printed text is not searched for blocks
    // again, and an opening tag without its close is ordinary text. Globals pass from one block to
    // the next within a build, and whole numbers print without a decimal point.
    const Case cases[] = {
        {"a<lua>print('x')</lua>b<lua>print(1, 2)</lua>", "axb12"},
        {"<lua>print('one\\ntwo')</lua>", "one\r\ntwo"},
        {"<lua>print('one\\r\\ntwo\\n')</lua>", "one\r\ntwo\r\n"},
        {"no block <lua> without its close", "no block <lua> without its close"},
        {"<lua>print('<lua>')</lua>|", "<lua>|"},
        {"<lua>\nlocal x = 4\nprint(x * 2.5)\n</lua>", "10"},
        {"<lua>shared = 'g'</lua>-<lua>print(shared)</lua>", "-g"},
        {"<lua>print(string.format('%03d', math.floor(2.5)), table.concat({'a', 'b'}))</lua>",
         "002ab"},
        {"<lua>print(type(os.time), type(io), type(debug), type(package))</lua>",
         "functionnilnilnil"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.output, Build(c.source)) << c.source;
}

TEST_F(LuaMetaTextTest, SplitKeepsPiecesAndBlocksInSourceOrder)
{
    // Neither "1" nor "2" is a valid Lua statement, which doesn't matter here: splitting doesn't
    // depend on whether a block compiles.
    Build("a<lua>1</lua><lua>2</lua>b");
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), meta.textPieces);
    ASSERT_EQ(2u, meta.luaBlocks.size());
    EXPECT_EQ("1", meta.luaBlocks[0].first);
    // The flag tells a block from a text piece and the number is the index in its own list. The
    // two adjacent blocks leave no empty piece between them.
    EXPECT_EQ((std::vector<std::pair<bool, int>>{{false, 0}, {true, 0}, {true, 1}, {false, 1}}),
              meta.sequence);
}

TEST_F(LuaMetaTextTest, AFailingBlockIsLoggedKeepsWhatItPrintedAndTheOthersRun)
{
    struct Case
    {
        const char* source;
        const char* output;
        const char* code;
        const char* message;
    };
    // A block that fails while running keeps its earlier output, while one that doesn't compile
    // prints nothing. The text with a percent sign has to reach the log unchanged, so it must not
    // be taken as a format string.
    const Case cases[] = {
        {"<lua>print('before') print(nil) print('after')</lua>tail", "beforetail",
         "print('before') print(nil) print('after')", "Error message: incorrect argument\n"},
        {"<lua>print({})</lua>", "", "print({})", "incorrect argument"},
        {"<lua>print(</lua>|<lua>print('next')</lua>", "|next", "print(", "Error message: "},
        {"<lua>error('100% wrong')</lua>", "", "error('100% wrong')", "100% wrong"},
        {"<lua>PrintToLog(nil)</lua>", "", "PrintToLog(nil)", "incorrect argument"},
        {"<lua>require(true)</lua>", "", "require(true)", "incorrect argument"},
    };
    for (const Case& c : cases)
    {
        // The mark limits the search to this case's messages; otherwise an earlier case could
        // satisfy the check.
        size_t mark = g_Log.GetText().size();
        EXPECT_EQ(c.output, Build(c.source)) << c.source;
        std::string log = g_Log.GetText().substr(mark);
        EXPECT_NE(std::string::npos,
                  log.find(std::string("Error CLuaMetaText::Update in block:\n") + c.code + "\n"))
            << log;
        EXPECT_NE(std::string::npos, log.find(c.message)) << log;
    }
}

TEST_F(LuaMetaTextTest, ARunawayBlockIsStoppedAtItsLimitAndKeepsWhatItPrinted)
{
    struct Case
    {
        const char* block;
        const char* message;
    };
    // The cases reach different limits: instructions, memory held at one time, total bytes
    // allocated, output size and log lines. A limit on one doesn't cover the others, as a loop
    // around print(s) holds just a megabyte and runs few instructions while its output grows
    // without end.
    const Case cases[] = {
        {"while true do end", "the build ran past its instruction limit"},
        {"for i = 1, 1e308 do local s = 'x' .. i end", "the build ran past its instruction limit"},
        {"local s = string.rep('x', 2^30)", "not enough memory"},
        {"local t = {} while true do t[#t + 1] = string.rep('y', 2^20) .. #t end",
         "not enough memory"},
        // Each step copies the whole string: few instructions, little memory held, much work.
        {"local s = '' while true do s = s .. string.rep('z', 64) end",
         "the build allocated past its allocation limit"},
        {"local s = string.rep('x', 2^20) while true do print(s) end",
         "the build printed past its output limit"},
        {"while true do PrintToLog('again') end", "the build wrote past its PrintToLog line limit"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.block);
        size_t mark = g_Log.GetText().size();
        const std::string output = Build(std::string("<lua>print('kept') ") + c.block + "</lua>|");
        // The output can't be compared whole, because the printing case adds megabytes before it
        // is stopped. It is enough that the first print survives at the front and the text after
        // the block still follows at the end.
        EXPECT_EQ(0u, output.find("kept"));
        EXPECT_EQ('|', output.back());
        std::string log = g_Log.GetText().substr(mark);
        // The log is cut to 2000 characters in the failure message, since the PrintToLog case
        // fills it with repeated lines.
        EXPECT_NE(std::string::npos, log.find(std::string("Error message: ") + c.message))
            << log.substr(0, 2000);
        // The next build has its whole allowance again.
        EXPECT_EQ("next", Build("<lua>print('next')</lua>"));
    }
}

// A text of many blocks cannot multiply the allowance: they draw on one.
TEST_F(LuaMetaTextTest, TheBlocksOfABuildShareItsAllowance)
{
    // Six million passes fit into one build's allowance but twelve million don't. The second block
    // is therefore stopped before its print, giving "done|". A change to the instruction limit has
    // to stay between these two costs or this test loses its meaning.
    const std::string busy = "<lua>for i = 1, 6e6 do end print('done')</lua>";
    size_t mark = g_Log.GetText().size();
    EXPECT_EQ("done|", Build(busy + "|" + busy));
    EXPECT_NE(std::string::npos, g_Log.GetText().substr(mark).find(
                                     "Error message: the build ran past its instruction limit"));
    // The same block succeeds alone after the exhausted build, so the allowance is renewed per
    // build and not used up for good.
    EXPECT_EQ("done", Build(busy));
}

TEST_F(LuaMetaTextTest, PrintToLogNamesTheOwnerAndTheBlock)
{
    EffectLua::SetOwnerName("owner.xml");
    // Blocks are numbered from 0 and the empty one counts, so the message comes from block 1.
    // Every argument of PrintToLog gets its own line.
    Build("<lua></lua><lua>PrintToLog('hello', 3)</lua>");
    // The owner name is set outside the meta text and outlasts the build, so it is cleared here to
    // keep it out of the log lines of later tests.
    EffectLua::SetOwnerName("");
    EXPECT_NE(std::string::npos, NewLog().find("owner.xml(1) - hello \n")) << NewLog();
    EXPECT_NE(std::string::npos, NewLog().find("owner.xml(1) - 3 \n")) << NewLog();
}

TEST_F(LuaMetaTextTest, VariableReadsTheCallersValuesAndReportsUnknownNames)
{
    const int32_t seven = 7;
    // A name with a null pointer is known but has no value yet: it reads as 0 and is not reported.
    CLuaMetaText::VariableMap variables = {{"Known", &seven}, {"Unset", nullptr}};
    EXPECT_EQ("7|0|0|0",
              Build("<lua>print(Variable.Known, '|', Variable.Unset, '|', Variable.MatDiffMixIndex,"
                    " '|', Variable.MatDiffMixIndex)</lua>",
                    variables));
    // An unknown name also reads as 0, and two reads of it leave one entry in the set.
    EXPECT_EQ(std::set<std::string>{"MatDiffMixIndex"}, accessed);

    // A value assigned by the block itself counts as known from then on, so reading it back
    // reports nothing.
    EXPECT_EQ("3", Build("<lua>Variable.Own = 3 print(Variable.Own)</lua>"));
    EXPECT_TRUE(accessed.empty());
    // A numeric key is turned into text and handled like any other unknown name.
    EXPECT_EQ("0", Build("<lua>print(Variable[12])</lua>"));
    EXPECT_EQ(std::set<std::string>{"12"}, accessed);
}

TEST_F(LuaMetaTextTest, EveryBuildStartsFromAFreshState)
{
    Build("<lua>leftover = 1</lua>");
    // tostring is needed because print(nil) is an error here; without it the block would fail
    // instead of showing that the global is gone.
    EXPECT_EQ("nil", Build("<lua>print(tostring(leftover))</lua>"));
}

TEST_F(LuaMetaTextTest, RequireRunsEachLibraryOfTheStorageOncePerBuild)
{
    // The counter shows how often the library ran in one Lua state: it would print 2 if a second
    // require ran it again.
    Write("Utils.lua", "loads = (loads or 0) + 1\nfunction Greet() return 'hi' end\n");
    // This name would match "Utils.lua" if the dot were treated as a wildcard.
    Write("UtilsXlua", "print('wrong file')");
    Write("Shade.fx.lua", "print('unused')");
    Write("Broken.lua", "error('boom')");
    // The name with and without its extension means the same library, and the record of loaded
    // ones holds across the blocks of a build.
    EXPECT_EQ("hi1", Build("<lua>require('Utils') require 'Utils'</lua>"
                           "<lua>require('Utils.lua') print(Greet(), loads)</lua>"));
    // The new build starts with an empty state, so the library has to run again: Greet exists and
    // the count is back at 1, not 2.
    EXPECT_EQ("hi1", Build("<lua>require 'Utils' print(Greet(), loads)</lua>"));
    // This has to stand before the next build, whose broken library logs errors on purpose.
    EXPECT_EQ(std::string::npos, NewLog().find("Error"));

    // Neither a library that fails nor one that doesn't exist stops the block that asks for it.
    EXPECT_EQ("after", Build("<lua>require('Broken', 'Missing') print('after')</lua>"));
    EXPECT_NE(std::string::npos,
              NewLog().find("Error LoadLuaLibraries in file 'Broken.lua' = 1 \n"))
        << NewLog();
    EXPECT_NE(std::string::npos, NewLog().find("boom")) << NewLog();
}

// --- Meta effects ------------------------------------------------------------

const char* const kMetaEffect =
    "<Effect>\r\n<Name>Meta</Name>\r\n<Condition>\r\n<Texture>Diffuse</Texture>\r\n"
    "</Condition>\r\n<Technique><Name>T<lua>print(Variable.Mode)</lua></Name><Pass>"
    "<RenderState State=\"LIGHTING\" Value=\"FALSE\"/></Pass></Technique>\r\n</Effect>\r\n";

class MetaEffectTest : public LuaMetaTextTest
{
protected:
    // What a material does with its copy of the file's effect.
    bool BuildCopy(const Effect& source, int32_t mode, Effect& copy)
    {
        // The copy brings the file's source and Lua state with it. Its output and both flags are
        // then reset, so that the build which follows starts from the source and not from an
        // earlier result.
        copy = source;
        copy.GetMetaText().SplitBlocks();
        copy.GetMetaText().outputText.clear();
        copy.GetMetaText().updated = false;
        copy.SetCompiled(false);
        CLuaMetaText::VariableMap variables = {{"Mode", &mode}};
        // An empty result means that Mode was found in the map. The pointer to the parameter stays
        // valid for this call.
        EXPECT_TRUE(copy.GetMetaText().Update(variables).empty());
        // The values go along with the built text, and the result is true when the cache supplied
        // the effect and false when it was compiled now.
        return Manager()->BuildMetaEffect(copy, {{"Mode", mode}});
    }

    static std::string FirstTechniqueName(const Effect& effect)
    {
        return effect.GetTechniques().empty() ? "(none)" : effect.GetTechniques()[0].GetName();
    }
};

TEST_F(MetaEffectTest, SetMetaTextTellsPlainTextsFromMetaTexts)
{
    struct Case
    {
        const char* text;
        bool meta;
        const char* name;
        std::vector<std::string> textures;
    };
    // A text without a complete block leaves the name, conditions and techniques alone; a meta
    // text replaces or clears them. Name and Condition are read at this stage when they stand on
    // one line, which is why kMetaEffect, with its Condition spread over several, has no textures
    // yet, and why the broken "Split" name gives way to "Second".
    const Case cases[] = {
        {"<Effect><Name>Plain</Name></Effect>", false, "Kept", {"Old"}},
        {"<Effect><Name>Open</Name><lua> no close</Effect>", false, "Kept", {"Old"}},
        {kMetaEffect, true, "Meta", {}},
        {"<lua></lua><Name>One</Name><Condition><Texture>Diffuse</Texture>"
         "<Texture Type=\"Cube\">Environment</Texture></Condition>",
         true,
         "One",
         {"Diffuse", "Environment"}},
        {"<lua></lua><Name>Split\n</Name><Name>Second</Name>", true, "Second", {}},
    };
    for (const Case& c : cases)
    {
        Effect effect;
        effect.SetName("Kept");
        effect.AddConditionTexture("Old", "");
        // One empty technique is put in beforehand so that clearing shows as a change from 1 to 0.
        effect.GetTechniques().emplace_back();
        std::string text = c.text;
        EXPECT_EQ(c.meta, MetaEffect::SetMetaText(effect, text.data(), text.size())) << c.text;
        EXPECT_EQ(c.meta, effect.IsMetaEffect());
        EXPECT_EQ(c.name, effect.GetName()) << c.text;
        std::vector<std::string> textures;
        for (const Effect::ConditionTexture& texture : effect.GetConditionTextures())
            textures.push_back(texture.first);
        EXPECT_EQ(c.textures, textures) << c.text;
        EXPECT_EQ(c.meta ? 0u : 1u, effect.GetTechniques().size());
        // The source is kept for plain texts as well, so a filled sourceText doesn't mark a meta
        // effect; IsMetaEffect does.
        EXPECT_EQ(text, effect.GetMetaText().sourceText);
    }
}

TEST_F(MetaEffectTest, ASecondSingleLineConditionIsReported)
{
    std::string text = "<lua></lua><Condition><Texture>A</Texture></Condition>\n"
                       "<Condition><Texture>B</Texture></Condition>";
    Effect effect;
    MetaEffect::SetMetaText(effect, text.data(), text.size());
    // The first block wins and the second adds nothing to the list; it is just logged.
    ASSERT_EQ(1u, effect.GetConditionTextures().size());
    EXPECT_EQ("A", effect.GetConditionTextures()[0].first);
    EXPECT_NE(std::string::npos, NewLog().find("Error: second Condition block in meta effect \n"));
}

TEST_F(MetaEffectTest, CompileParsesTheBuiltTextWithItsConditions)
{
    Write("meta.xml", kMetaEffect);
    Effect* effect = Manager()->GetEffect("Meta");
    ASSERT_NE(nullptr, effect);
    ASSERT_TRUE(effect->IsMetaEffect());
    // Loading the file stores the text without building it, so there are no techniques until
    // values for its variables are given.
    EXPECT_TRUE(effect->GetTechniques().empty());
    EXPECT_EQ(&Manager()->GetLuaState(), effect->GetMetaText().luaState);

    Effect copy;
    EXPECT_FALSE(BuildCopy(*effect, 4, copy));
    EXPECT_TRUE(copy.IsCompiled());
    EXPECT_EQ("T4", FirstTechniqueName(copy));
    // The Condition of several lines, passed over when the text was set, is now read by the parser
    // from the built text.
    ASSERT_EQ(1u, copy.GetConditionTextures().size());
    EXPECT_EQ("Diffuse", copy.GetConditionTextures()[0].first);
    EXPECT_EQ("meta.xml", copy.GetFileName());
}

TEST_F(MetaEffectTest, EqualValuesShareOneCompileThroughTheCache)
{
    Write("meta.xml", kMetaEffect);
    Effect* effect = Manager()->GetEffect("Meta");
    ASSERT_NE(nullptr, effect);
    struct Case
    {
        int32_t mode;
        bool fromCache;
        const char* technique;
    };
    // The order matters: the first use of a value compiles and its repeat is found. Mode 2 must
    // miss after Mode 1 has been stored, or the copy would get T1.
    const Case cases[] = {{1, false, "T1"}, {1, true, "T1"}, {2, false, "T2"}, {2, true, "T2"}};
    for (const Case& c : cases)
    {
        Effect copy;
        EXPECT_EQ(c.fromCache, BuildCopy(*effect, c.mode, copy)) << c.mode;
        EXPECT_EQ(c.technique, FirstTechniqueName(copy));
        EXPECT_TRUE(copy.IsCompiled());
    }
    // The file's own effect is left as it was.
    EXPECT_TRUE(effect->GetTechniques().empty());
}

TEST_F(MetaEffectTest, MakeWithoutStaticVariablesBuildsInPlaceOnce)
{
    Write("meta.xml", kMetaEffect);
    Write("plain.xml", "<Effect><Name>Plain</Name></Effect>");
    Effect* plain = Manager()->GetEffect("Plain");
    ASSERT_NE(nullptr, plain);
    // A plain effect and a null pointer are both accepted and left without effect, so callers need
    // not test for them first.
    MakeMetaEffectWithoutStaticVariables(plain);
    MakeMetaEffectWithoutStaticVariables(nullptr);
    EXPECT_FALSE(plain->IsCompiled());

    Effect* meta = Manager()->GetEffect("Meta");
    ASSERT_NE(nullptr, meta);
    MakeMetaEffectWithoutStaticVariables(meta);
    EXPECT_TRUE(meta->IsCompiled());
    // No value is supplied for Mode, so it reads as 0 and the technique becomes T0. The unknown
    // name is logged as an error, but the build still goes through.
    EXPECT_EQ("T0", FirstTechniqueName(*meta));
    EXPECT_NE(
        std::string::npos,
        NewLog().find(
            "Error in MakeMetaEffectWithoutStaticVariables - pNewAccessedVariables exist \n"));

    // The new name serves as a marker: a second build would bring back T0, so its survival shows
    // that a compiled effect is skipped.
    meta->GetTechniques()[0].SetName("Untouched");
    MakeMetaEffectWithoutStaticVariables(meta);
    EXPECT_EQ("Untouched", FirstTechniqueName(*meta));
    // The build changes the manager's own object, so pointers obtained before it still refer to
    // the built effect.
    EXPECT_EQ(meta, Manager()->GetEffect("Meta"));
}

TEST_F(MetaEffectTest, ParserMessagesOnTheBuiltTextNameTheEffect)
{
    // The RenderState has no Value, and the parser meets it once the block has printed it. Single
    // quotes around the Lua string let the double quotes of the attribute through.
    Write("badmeta.xml", "<Effect><Name>BadMeta</Name><lua>print('<Technique><Pass>"
                         "<RenderState State=\"LIGHTING\"/></Pass></Technique>')</lua></Effect>");
    Effect* meta = Manager()->GetEffect("BadMeta");
    ASSERT_NE(nullptr, meta);
    MakeMetaEffectWithoutStaticVariables(meta);
    EXPECT_NE(std::string::npos, NewLog().find("Messages on load meta effect BadMeta:\n"))
        << NewLog();
}
} // namespace
