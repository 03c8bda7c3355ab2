// What the on-screen tuning display needs of a text renderer: queued texts, a line height
// and solid rectangles. The bitmap-font text batch implements it; tests record into it.
#pragma once

#include <string>

struct TextColor
{
    float r = 1, g = 1, b = 1, a = 1;
};

class ITextSink
{
public:
    virtual ~ITextSink() = default;
    // Queues the text with its top-left corner at (x, y); returns its width in pixels.
    virtual int AddText(const std::string& text, float x, float y, const TextColor& color,
                        float scale) = 0;
    // Height of one line of the font at scale 1, in pixels.
    virtual int GetLineHeight() const = 0;
    // Draws a solid rectangle at once, behind the queued texts.
    virtual void DrawRect(int left, int top, int right, int bottom, const TextColor& color) = 0;
};
