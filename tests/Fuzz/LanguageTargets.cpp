// The language file: a damaged "Languages.xml" loaded from a file (with no resource behind it),
// then every shipped language and block selected and a few of the programs' keys translated.
// Built into both drivers: the settings program reads the same file.
#include "FuzzReaderFiles.h"

#include "settings/Shared/LanguageManager.h"

namespace
{
void ReadLanguageFile(Fuzz::FuzzContext& context, const std::vector<uint8_t>& input)
{
    const std::string path = Fuzz::WriteScratchFile(context, "Languages.xml", input);
    // Resource 0 is no resource: a file that does not load leaves the manager empty.
    LanguageManager manager(path, 0);
    manager.GetCodepage();
    for (const char* language : {"en", "ru", "de", "fr", "xx"})
    {
        manager.SetLanguage(language);
        manager.GetLanguageTag();
        manager.GetCodepage();
        for (const char* block : {"Screensaver Settings Dialog", "Screensaver", "Dialog"})
        {
            manager.SetTextBlock(block);
            for (const char* key : {"", "OK", "Cancel", "%s %s Settings", "Loading... %.1i%%"})
                manager.Translate(key);
        }
    }
}
} // namespace

static const bool registered =
    Fuzz::RegisterTarget({"languages",
                          {"resources/Languages.xml", "tests/Settings/fixtures/Languages.xml"},
                          "",
                          Fuzz::InputKind::Text,
                          ReadLanguageFile});
