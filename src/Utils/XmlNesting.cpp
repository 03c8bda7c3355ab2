// The nesting depth of an XML text, by a single pass over its tags.
#include "Utils/XmlNesting.h"

#include <cstring>

namespace
{
bool StartsWith(const char* at, const char* end, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return size_t(end - at) >= length && std::memcmp(at, prefix, length) == 0;
}

// Just past the first terminator at or after the position; the end when there is none.
const char* PastTerminator(const char* at, const char* end, const char* terminator)
{
    const size_t length = std::strlen(terminator);
    for (; size_t(end - at) >= length; ++at)
        if (std::memcmp(at, terminator, length) == 0)
            return at + length;
    return end;
}
} // namespace

size_t XmlNestingDepth(const char* text, size_t length)
{
    if (!text)
        return 0;
    const char* at = text;
    const char* end = text + length;
    size_t depth = 0, deepest = 0;
    while (at < end)
    {
        at = static_cast<const char*>(std::memchr(at, '<', size_t(end - at)));
        if (!at)
            break;
        if (StartsWith(at, end, "<!--"))
            at = PastTerminator(at + 4, end, "-->");
        else if (StartsWith(at, end, "<![CDATA["))
            at = PastTerminator(at + 9, end, "]]>");
        else if (StartsWith(at, end, "<!") || StartsWith(at, end, "<?"))
            at = PastTerminator(at + 2, end, ">");
        else if (StartsWith(at, end, "</"))
        {
            if (depth > 0)
                --depth;
            at = PastTerminator(at + 2, end, ">");
        }
        else
        {
            // A start tag: up to its '>', with '>' inside quoted values passed over.
            char quote = 0, last = 0;
            for (++at; at < end; ++at)
            {
                if (quote)
                {
                    if (*at == quote)
                        quote = 0;
                }
                else if (*at == '"' || *at == '\'')
                    quote = *at;
                else if (*at == '>')
                    break;
                last = *at;
            }
            if (at < end)
                ++at;
            if (last != '/' && ++depth > deepest)
                deepest = depth;
        }
    }
    return deepest;
}
