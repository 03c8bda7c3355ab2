// The bitmap-font reader: a ".fnt" description read from a file as the application shell reads
// "newfont.fnt", then a line of text measured, queued and drawn with it.
#include "FuzzReaderFiles.h"

#include "Graphics/CachedText.h"
#include "Graphics/Font.h"

namespace
{
void ReadFontFile(Fuzz::FuzzContext& context, const std::vector<uint8_t>& input)
{
    IDirect3DDevice9* device = context.Device();
    const std::string path = Fuzz::WriteScratchFile(context, "Fuzz.fnt", input);
    Font font;
    font.LoadFromFile(path.c_str());
    // Every byte value once, so that each glyph and kerning entry read is used.
    std::string line;
    for (int c = 1; c < 256; ++c)
        line += static_cast<char>(c);
    CachedText text(font);
    text.GetTextWidth(line.c_str(), 1.0f);
    text.AddText(line, 10.7f, -3.2f, D3DXCOLOR(1, 1, 1, 1), 1.5f);
    text.AddTextAligned("AV fox", 128.0f, 128.0f, 0.5f, 0.5f, D3DXCOLOR(1, 0, 0, 1), 2.0f);
    if (!device || FAILED(device->BeginScene()))
        return;
    text.Draw();
    device->EndScene();
    device->SetTexture(0, nullptr);
}
} // namespace

static const bool registered = Fuzz::RegisterTarget(
    {"fonts",
     {"resources/NEWFONT.FNT", "resources/RUSFONT.FNT", "resources/SmallFont.fnt"},
     "",
     Fuzz::InputKind::Binary,
     ReadFontFile});
