// The language file's loading (a file, else the program's embedded resource), the selection of
// language and text block, the key lookup with its code-page conversions, and the dialog pass.
#include "settings/Shared/LanguageManager.h"

#include "Utils/Log.h"
#include "Utils/Utils.h"
#include "Utils/XmlNesting.h"

#include <climits>
#include <tinyxml.h>

namespace
{
// Turns a key text into its text in the current language by searching a TinyXML tree kept in
// memory. Load fills two lists of raw element pointers into that tree; SetLanguage and
// SetTextBlock choose one entry from each, and every lookup walks the Var elements of the chosen
// block. Keys arrive as ANSI or UTF-16 and are matched as UTF-8; results leave in the language's
// code page or as UTF-16. The pointers live only as long as the document in m_Documents, so Load
// drops and refills them together.
const int kWindowTextSize = 1024;

std::unique_ptr<TiXmlDocument> NewDocument()
{
    // The name is just the document's label; no file is opened until LoadFile gets a path.
    return std::make_unique<TiXmlDocument>("Languages.xml");
}

// The resource's bytes end at its size, not at a NUL: the parser gets a terminated copy.
bool ReadResource(int resourceId, std::string& text)
{
    // The null module means the running executable, so a resource inside a DLL is not found here.
    HRSRC info = FindResourceA(nullptr, MAKEINTRESOURCEA(resourceId), RT_RCDATA);
    if (!info)
        return false;
    HGLOBAL handle = LoadResource(nullptr, info);
    const char* bytes = handle ? static_cast<const char*>(LockResource(handle)) : nullptr;
    const DWORD size = SizeofResource(nullptr, info);
    if (!bytes || size == 0)
        return false;
    text.assign(bytes, size);
    return true;
}

// TinyXML recurses once per level while it parses and while it frees the tree.
bool NestsTooDeeply(const std::string& text, const std::string& source)
{
    // A depth equal to the limit still passes.
    if (XmlNestingDepth(text.data(), text.size()) <= kMaxXmlNesting)
        return false;
    g_Log.Error("%s nests its elements deeper than %u levels; it is not read.\n", source.c_str(),
                static_cast<unsigned>(kMaxXmlNesting));
    return true;
}

void LogParseError(const TiXmlDocument& document, const std::string& source)
{
    g_Log.Error("%s is damaged at line %d, column %d (%s); it is not read.\n", source.c_str(),
                document.ErrorRow(), document.ErrorCol(), document.ErrorDesc());
}

// A file that is missing is passed over quietly; one that is damaged is logged.
std::unique_ptr<TiXmlDocument> LoadFileDocument(const std::string& path, std::string& source)
{
    // The file is read here for the nesting check alone and again by LoadFile, because the check
    // has to come before the parser starts to recurse.
    std::string text;
    if (path.empty() || !ReadWholeFile(path.c_str(), text))
        return nullptr;
    source = "the language file \"" + path + "\"";
    if (NestsTooDeeply(text, source))
        return nullptr;
    std::unique_ptr<TiXmlDocument> document = NewDocument();
    if (document->LoadFile(path.c_str()))
        return document;
    LogParseError(*document, source);
    return nullptr;
}

std::unique_ptr<TiXmlDocument> LoadDocument(const std::string& path, int resourceId,
                                            std::string& source)
{
    // A file that is damaged or nested too deeply also falls back to the resource, just like a
    // missing one; source then names whichever was tried last.
    std::unique_ptr<TiXmlDocument> document = LoadFileDocument(path, source);
    if (document)
        return document;
    std::string text;
    if (!ReadResource(resourceId, text))
        return nullptr;
    source = "the language resource " + std::to_string(resourceId);
    if (NestsTooDeeply(text, source))
        return nullptr;
    document = NewDocument();
    // The program's own manager loads during static initialization, where an escaping exception
    // would end the process; here it becomes a null document instead.
    try
    {
        document->Parse(text.c_str());
    }
    catch (...)
    {
        g_Log.Error("%s could not be parsed; it is not read.\n", source.c_str());
        return nullptr;
    }
    if (document->Error())
    {
        LogParseError(*document, source);
        return nullptr;
    }
    return document;
}

bool AttributeEquals(const TiXmlElement* element, const char* name, const std::string& value)
{
    // This overload gives the stored string, or null when the attribute is absent, so a missing
    // attribute equals nothing. The comparison is exact: "EN" does not match "en".
    const std::string* attribute = element->Attribute(std::string(name));
    return attribute && *attribute == value;
}

const TiXmlElement* FindByTag(const std::vector<const TiXmlElement*>& elements,
                              const std::string& tag)
{
    for (const TiXmlElement* element : elements)
    {
        if (AttributeEquals(element, "Tag", tag))
            return element;
    }
    return nullptr;
}

// Conversions through UTF-16, sized by the system: no text is cut and no buffer overrun. False
// when the system cannot convert the text.
bool Recode(const std::string& text, UINT from, UINT to, std::string& out)
{
    // Empty text has to succeed before the conversions, since an empty result from either of them
    // is read as a failure.
    out.clear();
    if (text.empty())
        return true;
    const std::wstring wide = MultiByteToWide(text, from);
    if (wide.empty())
        return false;
    out = WideToMultiByte(wide, to);
    return !out.empty();
}

std::string RecodeOrKeep(const std::string& text, UINT from, UINT to)
{
    std::string out;
    return Recode(text, from, to, out) ? out : text;
}

void TranslateWindowText(LanguageManager& manager, HWND window)
{
    // The buffer holds 1023 characters and the NUL; a longer window text is cut there and the cut
    // text becomes the key.
    wchar_t text[kWindowTextSize] = {};
    GetWindowTextW(window, text, kWindowTextSize);
    std::wstring translated;
    if (manager.LookupWide(text, translated))
        SetWindowTextW(window, translated.c_str());
}
} // namespace

LanguageManager::LanguageManager(const std::string& path, int resourceId)
{
    Load(path, resourceId);
    // When no language is tagged "en" this returns false and the first language, chosen by Load,
    // stays current.
    SetLanguage("en");
}

LanguageManager::~LanguageManager() = default;

LanguageManager& LanguageManager::Instance()
{
    // Constructed on the first call, so code that runs during another source's static
    // initialization also gets a finished manager.
    static LanguageManager instance("", COPPERGLEN_LANGUAGES_RESOURCE_ID);
    return instance;
}

namespace
{
// Built before the program's entry runs: the renderer's start-up translates right away.
[[maybe_unused]] LanguageManager& g_StartupInstance = LanguageManager::Instance();
} // namespace

void LanguageManager::Load(const std::string& path, int resourceId)
{
    // The element pointers go before the documents that own their targets. The earlier choice of
    // language and block is not remembered, so a caller has to select again after a reload.
    m_pLanguage = nullptr;
    m_pTextBlock = nullptr;
    m_Languages.clear();
    m_TextBlocks.clear();
    m_Documents.clear();
    std::string source;
    std::unique_ptr<TiXmlDocument> document = LoadDocument(path, resourceId, source);
    const TiXmlElement* root = document ? document->FirstChildElement("Root") : nullptr;
    const TiXmlElement* list = root ? root->FirstChildElement("Languages") : nullptr;
    const TiXmlElement* language = list ? list->FirstChildElement("Language") : nullptr;
    if (!language)
    {
        if (document)
            g_Log.Error("%s has no Root, Languages and Language elements; no language is "
                        "loaded.\n",
                        source.c_str());
        return;
    }
    for (; language; language = language->NextSiblingElement("Language"))
        m_Languages.push_back(language);
    // Text blocks are siblings of Languages, directly under Root. A document without them still
    // loads, but then each lookup finds nothing until SetTextBlock could succeed.
    for (const TiXmlElement* block = root->FirstChildElement("TextBlock"); block;
         block = block->NextSiblingElement("TextBlock"))
        m_TextBlocks.push_back(block);
    m_pLanguage = m_Languages.front();
    m_pTextBlock = m_TextBlocks.empty() ? nullptr : m_TextBlocks.front();
    // Moving the unique_ptr leaves the tree where it is, so the pointers collected above stay
    // valid. On the early return the lists are still empty when the document is freed.
    m_Documents.push_back(std::move(document));
}

bool LanguageManager::SetLanguage(const std::string& tag)
{
    const TiXmlElement* language = FindByTag(m_Languages, tag);
    if (!language)
        return false;
    m_pLanguage = language;
    return true;
}

bool LanguageManager::SetTextBlock(const std::string& tag)
{
    const TiXmlElement* block = FindByTag(m_TextBlocks, tag);
    if (!block)
        return false;
    m_pTextBlock = block;
    return true;
}

std::string LanguageManager::GetLanguageTag() const
{
    const char* tag = m_pLanguage ? m_pLanguage->Attribute("Tag") : nullptr;
    return tag ? tag : "";
}

unsigned LanguageManager::GetCodepage() const
{
    const char* text = m_pLanguage ? m_pLanguage->Attribute("Codepage") : nullptr;
    if (!text || !*text)
        return 0;
    // Read digit by digit: "1252" goes through 1, 12, 125 and 1252. Testing the limit after each
    // digit keeps the 64-bit value from overflowing; "4294967296" gives 0. To the Windows
    // conversions 0 is CP_ACP, the system's ANSI code page.
    unsigned long long value = 0;
    for (const char* c = text; *c; ++c)
    {
        if (*c < '0' || *c > '9')
            return 0;
        value = value * 10 + static_cast<unsigned>(*c - '0');
        if (value > UINT_MAX)
            return 0;
    }
    return static_cast<unsigned>(value);
}

// Needs a current text block, which LookupUtf8 checks first. The result points into the loaded
// tree and is dead after the next Load. Only the first Var with the key is searched, even if it
// lacks a String for the current language.
const char* LanguageManager::FindTranslation(const std::string& utf8Key) const
{
    const TiXmlElement* var = m_pTextBlock->FirstChildElement("Var");
    while (var && !AttributeEquals(var, "Tag", utf8Key))
        var = var->NextSiblingElement("Var");
    if (!var)
        return nullptr;
    // Of several texts for one language the last counts; a String without Text is none.
    const std::string tag = GetLanguageTag();
    const char* found = nullptr;
    for (const TiXmlElement* text = var->FirstChildElement("String"); text;
         text = text->NextSiblingElement("String"))
    {
        const char* value = text->Attribute("Text");
        if (value && AttributeEquals(text, "Lang", tag))
            found = value;
    }
    return found;
}

const char* LanguageManager::LookupUtf8(const std::string& utf8Key,
                                        const std::string& loggedKey) const
{
    if (!m_pLanguage || !m_pTextBlock)
        return nullptr;
    // The search builds strings and may run out of memory; a failed search then counts as no
    // translation.
    try
    {
        const char* text = FindTranslation(utf8Key);
        if (!text)
            g_Log.Print("Can't translate string \"%s\"\n", loggedKey.c_str());
        return text;
    }
    catch (...)
    {
        return nullptr;
    }
}

bool LanguageManager::Lookup(const std::string& key, std::string& out)
{
    out = key;
    const char* text = LookupUtf8(AnsiToUtf8(key), key);
    if (!text)
        return false;
    // If the code page cannot take the text, RecodeOrKeep hands back the UTF-8 bytes, and the
    // lookup still reports true.
    out = Utf8ToCodepage(text, GetCodepage());
    return true;
}

std::string LanguageManager::Translate(const std::string& key)
{
    std::string out;
    // The result can be ignored because out already holds the key when nothing is found.
    Lookup(key, out);
    return out;
}

bool LanguageManager::LookupWide(const std::wstring& key, std::wstring& out)
{
    out = key;
    const std::string utf8Key = WideToMultiByte(key, CP_UTF8);
    const char* text = LookupUtf8(utf8Key, utf8Key);
    if (!text)
        return false;
    out = MultiByteToWide(text, CP_UTF8);
    return true;
}

std::wstring LanguageManager::TranslateWide(const std::string& key)
{
    std::wstring out;
    LookupWide(MultiByteToWide(key, CP_ACP), out);
    return out;
}

void LanguageManager::TranslateDialog(HWND window)
{
    TranslateWindowText(*this, window);
    // Goes through the children in Z order from the topmost. The text of an edit field is looked
    // up like that of a label, and a child without a translation is left untouched.
    for (HWND child = GetTopWindow(window); child; child = GetWindow(child, GW_HWNDNEXT))
        TranslateWindowText(*this, child);
}

std::string AnsiToUtf8(const std::string& text)
{
    return RecodeOrKeep(text, CP_ACP, CP_UTF8);
}

std::string Utf8ToCodepage(const std::string& text, unsigned codepage)
{
    return RecodeOrKeep(text, CP_UTF8, codepage);
}
