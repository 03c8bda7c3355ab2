// The tuning control-file text: the shipped control file damaged, read into a fresh tuning tree
// and drawn, so that what a damaged line left behind is shown as the display would show it.
#include "FuzzTarget.h"

#include "Utils/TextSink.h"
#include "Utils/TuningControl.h"
#include "Utils/TuningTree.h"

namespace
{
// Takes the texts and rectangles and draws nothing.
class NullTextSink : public ITextSink
{
public:
    int AddText(const std::string& text, float, float, const TextColor&, float) override
    {
        return static_cast<int>(text.size()) * 8;
    }
    int GetLineHeight() const override { return 16; }
    void DrawRect(int, int, int, int, const TextColor&) override {}
};

void ReadControlText(Fuzz::FuzzContext&, const std::vector<uint8_t>& input)
{
    TuningControl tuning;
    tuning.LoadControlText(std::string(input.begin(), input.end()));
    NullTextSink sink;
    TuningDrawParams params;
    params.showedParametersDispl = 20;
    tuning.Draw(sink, params);
}

const bool registered = Fuzz::RegisterTarget(
    {"tuning", {"resources/ControlFile.txt"}, "", Fuzz::InputKind::Text, ReadControlText});
} // namespace
