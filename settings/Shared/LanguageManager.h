// The localization: the language file's languages and text blocks, and the lookup that turns an
// English user-interface text into the current language, in that language's code page.
#pragma once

#include <memory>
#include <string>
#include <vector>
#include <windows.h>

class TiXmlDocument;
class TiXmlElement;

class LanguageManager
{
public:
    // Loads the file at the path, else the program's RT_RCDATA resource of that id; then the
    // language tagged "en" becomes current when the file has one.
    LanguageManager(const std::string& path, int resourceId);
    ~LanguageManager();
    LanguageManager(const LanguageManager&) = delete;
    LanguageManager& operator=(const LanguageManager&) = delete;

    // The program's manager, loaded during start-up from the embedded language file: resource
    // 111 in the renderer's build tree, 11 in the settings program's.
    static LanguageManager& Instance();

    // Replaces what was loaded; with nothing usable the manager stays empty.
    void Load(const std::string& path, int resourceId);

    // The first language (text block) with exactly this tag becomes current; false, with the
    // current one unchanged, when there is none.
    bool SetLanguage(const std::string& tag);
    bool SetTextBlock(const std::string& tag);

    std::string GetLanguageTag() const;
    // The current language's code page; 0 when it does not read as a decimal number.
    unsigned GetCodepage() const;

    // out is the translation, in the current code page, or the key when there is none. A key
    // missing from the block is logged.
    bool Lookup(const std::string& key, std::string& out);
    std::string Translate(const std::string& key);
    // The same lookup with the translation in UTF-16, for the wide window functions: a window
    // text then reads right whatever the system's ANSI code page is.
    bool LookupWide(const std::wstring& key, std::wstring& out);
    std::wstring TranslateWide(const std::string& key);
    // Translates the window's text and its direct children's texts in place, in UTF-16.
    void TranslateDialog(HWND window);

private:
    const char* FindTranslation(const std::string& utf8Key) const;
    // The translation of a UTF-8 key as UTF-8, or null; a missing key is logged as loggedKey.
    const char* LookupUtf8(const std::string& utf8Key, const std::string& loggedKey) const;

    std::vector<std::unique_ptr<TiXmlDocument>> m_Documents;
    std::vector<const TiXmlElement*> m_Languages;
    std::vector<const TiXmlElement*> m_TextBlocks;
    const TiXmlElement* m_pLanguage = nullptr;
    const TiXmlElement* m_pTextBlock = nullptr;
};

// From the system ANSI code page to UTF-8.
std::string AnsiToUtf8(const std::string& text);
// From UTF-8 to the code page; characters it lacks become the system's default character.
std::string Utf8ToCodepage(const std::string& text, unsigned codepage);
