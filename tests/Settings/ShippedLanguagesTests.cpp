// The shipped language file: its languages and code pages, and that every text has a
// translation in each language that keeps the key's format directives and layout and can be
// shown in the language's code page.
#include "settings/Shared/LanguageManager.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tinyxml.h>
#include <vector>

namespace
{
// The language XML embedded in the running executable is checked by two routes: through
// LanguageManager, which shows what a caller gets, and straight through TinyXML, which also shows
// duplicates, extras and gaps. Both routes compare against kCodepages. The direct walk goes from
// TextBlock to Var to String, and CheckVar judges one Var with non-fatal expectations, so a single
// run reports the faults of many texts. The last test uses the shared LanguageManager instance and
// has to set its language back to English, because the instance outlives the test.
const int kShipped = 111;

// A language added here becomes required of every Var. One with only ru, en and de fails twice in
// CheckVar: by count, 3 against 4, and by the lookup of fr.
const std::map<std::string, unsigned> kCodepages = {
    {"ru", 1251}, {"en", 1252}, {"de", 1252}, {"fr", 1252}};

std::string ShippedText()
{
    // The null module means the executable itself. A resource that isn't found ends as an empty
    // string, which TinyXML reports as a parse error, so the tests stop at their document.Error()
    // assertion.
    HRSRC info = FindResourceA(nullptr, MAKEINTRESOURCEA(kShipped), RT_RCDATA);
    HGLOBAL handle = info ? LoadResource(nullptr, info) : nullptr;
    const char* bytes = handle ? static_cast<const char*>(LockResource(handle)) : nullptr;
    // Resource bytes carry no promise of a terminating null, so the length comes from
    // SizeofResource.
    return bytes ? std::string(bytes, SizeofResource(nullptr, info)) : std::string();
}

std::vector<std::string> Directives(const std::string& text)
{
    // The parts are flags, width, precision, length and conversion. Order is kept because printf
    // takes its arguments by position: "%-5d of %s" gives {"%-5d", "%s"}, and a translation that
    // swaps them is unequal. A blank counts as a flag, so "50% done" gives "% d".
    static const std::regex directive(
        R"(%[-+ #0]*(\*|\d+)?(\.(\*|\d+)?)?(hh|h|ll|l|L|z|j|t|I64|I32)?[diouxXeEfFgGaAcspn%])");
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), directive), end; it != end; ++it)
        found.push_back(it->str());
    return found;
}

size_t LineBreaks(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

size_t LeadingBlanks(const std::string& text)
{
    // "  OK" gives 2; a text of blanks alone counts its whole length, and an empty one gives 0.
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? text.size() : first;
}

// Whether every character of the UTF-8 text exists in the code page.
bool FitsCodepage(const std::string& text, unsigned codepage)
{
    // MultiByteToWideChar fails on a length of zero, so an empty text would otherwise count as
    // unfit.
    if (text.empty())
        return true;
    // UTF-8 needs at least one byte for each UTF-16 unit, so the byte count is always room enough.
    std::wstring wide(text.size(), L'\0');
    const int units =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                            static_cast<int>(text.size()), &wide[0], static_cast<int>(wide.size()));
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 end here instead of being converted with
    // replacement characters.
    if (units <= 0)
        return false;
    std::string bytes(static_cast<size_t>(units) * 2, '\0');
    BOOL usedDefault = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a missing character could turn into a similar one without
    // setting usedDefault, and the text would wrongly pass.
    const int written =
        WideCharToMultiByte(codepage, WC_NO_BEST_FIT_CHARS, wide.data(), units, &bytes[0],
                            static_cast<int>(bytes.size()), nullptr, &usedDefault);
    return written > 0 && !usedDefault;
}

std::string AttributeOf(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    // The marker keeps an absent attribute apart from an empty one, which is a legal key.
    return value ? value : "<missing>";
}

void CheckVar(const std::string& block, const TiXmlElement* var)
{
    const std::string key = AttributeOf(var, "Tag");
    std::map<std::string, std::string> texts;
    for (const TiXmlElement* text = var->FirstChildElement("String"); text;
         text = text->NextSiblingElement("String"))
    {
        const std::string language = AttributeOf(text, "Lang");
        // emplace keeps the first text of a language and returns false for a repeat, so the later
        // checks run on the first.
        EXPECT_TRUE(texts.emplace(language, AttributeOf(text, "Text")).second)
            << block << ": \"" << key << "\" has two texts in " << language;
    }
    // The count catches languages outside kCodepages, which the lookups below would pass over.
    EXPECT_EQ(kCodepages.size(), texts.size()) << block << ": \"" << key << "\"";
    for (const auto& language : kCodepages)
    {
        auto found = texts.find(language.first);
        if (found == texts.end())
        {
            ADD_FAILURE() << block << ": \"" << key << "\" lacks " << language.first;
            continue;
        }
        const std::string& text = found->second;
        const std::string where = block + ": \"" + key + "\" in " + language.first;
        EXPECT_EQ(Directives(key), Directives(text)) << where;
        EXPECT_EQ(LineBreaks(key), LineBreaks(text)) << where;
        EXPECT_EQ(LeadingBlanks(key), LeadingBlanks(text)) << where;
        EXPECT_TRUE(FitsCodepage(text, language.second)) << where;
    }
    // The key is itself the English text. If English is lacking, operator[] inserts an empty
    // string, so a non-empty key fails here as well.
    EXPECT_EQ(key, texts["en"]) << block;
}
} // namespace

TEST(ShippedLanguagesTest, HasTheFourLanguagesWithTheirCodepages)
{
    LanguageManager manager("", kShipped);
    EXPECT_EQ("en", manager.GetLanguageTag());
    for (const auto& language : kCodepages)
    {
        ASSERT_TRUE(manager.SetLanguage(language.first)) << language.first;
        EXPECT_EQ(language.second, manager.GetCodepage()) << language.first;
    }
    // The loop above proves that each expected language exists but not that there are no others;
    // counting the Language elements settles that.
    TiXmlDocument document;
    document.Parse(ShippedText().c_str());
    ASSERT_FALSE(document.Error()) << document.ErrorDesc();
    size_t count = 0;
    // TiXmlHandle passes a missing element along as null, so a file without Root or Languages
    // gives a count of 0 rather than a crash.
    for (const TiXmlElement* language = TiXmlHandle(&document)
                                            .FirstChildElement("Root")
                                            .FirstChildElement("Languages")
                                            .FirstChildElement("Language")
                                            .ToElement();
         language; language = language->NextSiblingElement("Language"))
        ++count;
    EXPECT_EQ(kCodepages.size(), count);
}

TEST(ShippedLanguagesTest, EveryTextIsTranslatedIntoEachLanguageKeepingItsFormat)
{
    TiXmlDocument document;
    document.Parse(ShippedText().c_str());
    ASSERT_FALSE(document.Error()) << document.ErrorDesc();
    const TiXmlElement* root = document.FirstChildElement("Root");
    ASSERT_NE(nullptr, root);
    std::set<std::string> blocks;
    for (const TiXmlElement* block = root->FirstChildElement("TextBlock"); block;
         block = block->NextSiblingElement("TextBlock"))
    {
        const std::string name = AttributeOf(block, "Tag");
        blocks.insert(name);
        std::set<std::string> keys;
        // Ends up as the block's final Var, which has to be the one with the empty key.
        const TiXmlElement* last = nullptr;
        for (const TiXmlElement* var = block->FirstChildElement("Var"); var;
             var = var->NextSiblingElement("Var"))
        {
            // A second Var of the same key would never be read.
            EXPECT_TRUE(keys.insert(AttributeOf(var, "Tag")).second)
                << name << ": \"" << AttributeOf(var, "Tag") << "\" twice";
            CheckVar(name, var);
            last = var;
        }
        // Empty window texts find the empty key and stay empty.
        ASSERT_NE(nullptr, last) << name;
        EXPECT_EQ("", AttributeOf(last, "Tag")) << name;
    }
    EXPECT_EQ((std::set<std::string>{"Screensaver", "Screensaver Settings Dialog"}), blocks);
}

TEST(ShippedLanguagesTest, TheProgramsManagerIsLoadedWithEnglishFromTheStart)
{
    LanguageManager& manager = LanguageManager::Instance();
    EXPECT_EQ("en", manager.GetLanguageTag());
    ASSERT_TRUE(manager.SetTextBlock("Screensaver"));
    ASSERT_TRUE(manager.SetLanguage("ru"));
    // The expected bytes are not valid UTF-8: Translate hands out text in the selected language's
    // code page.
    EXPECT_EQ("\xCE\xF8\xE8\xE1\xEA\xE0!", manager.Translate("Error!"));
    manager.SetLanguage("en");
}
