// The mutation engine: the structure found in seed files (protobuf wire fields, PNG chunks, the
// DDS header, text lines) and the byte-level and token-level edits made from an input seed.
#include "FuzzMutator.h"

#include <algorithm>
#include <cstring>

namespace Fuzz
{
namespace
{
// Depth 0 is the whole file, so levels 0 to 12 are walked. A payload deeper than that is refused,
// which bounds the recursion of WalkWire on deeply nested input.
constexpr int kMaxWireDepth = 12;

// Reads seven bits per byte, lowest group first, and moves at past the bytes taken, also when it
// fails. False means that the range ended or ten bytes passed without a byte whose top bit is
// clear. AC 02 gives 0x2C + (2 << 7) = 300.
bool ReadVarint(const std::vector<uint8_t>& bytes, size_t& at, size_t end, uint64_t& value)
{
    value = 0;
    for (int shift = 0; shift < 64 && at < end; shift += 7)
    {
        const uint8_t byte = bytes[at++];
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// Walks [begin, end) as protobuf wire fields; true when it all reads as fields. Every field
// start is a boundary, every length prefix a length field, and the payloads that read as
// messages themselves add theirs.
bool WalkWire(const std::vector<uint8_t>& bytes, size_t begin, size_t end, int depth,
              SeedInput& seed)
{
    if (depth > kMaxWireDepth)
        return false;
    // Findings are held here until the whole range has read as fields. A walk that fails halfway
    // thus leaves nothing in seed, which matters for nested payloads, whose failure is ignored by
    // the caller.
    std::vector<size_t> boundaries;
    std::vector<LengthField> lengths;
    std::vector<NumberField> numbers;
    std::vector<std::pair<size_t, size_t>> payloads;
    size_t at = begin;
    while (at < end)
    {
        boundaries.push_back(at);
        uint64_t tag = 0;
        // The low three bits of a tag are the wire type and the rest is the field number. Number 0
        // is not valid in protobuf, so a run of zero bytes is rejected here.
        if (!ReadVarint(bytes, at, end, tag) || (tag >> 3) == 0)
            return false;
        uint64_t value = 0;
        // Offsets are absolute positions in the file at any depth, so the edits can use them
        // without knowing the nesting.
        const size_t valueStart = at;
        switch (tag & 7)
        {
        case 0:
            if (!ReadVarint(bytes, at, end, value))
                return false;
            numbers.push_back({valueStart, at - valueStart, NumberField::Varint});
            break;
        case 2:
        {
            const size_t prefix = at;
            // The comparison is with the bytes left and not at + value > end, because a 64-bit
            // length near the maximum would wrap in the addition and pass.
            if (!ReadVarint(bytes, at, end, value) || value > end - at)
                return false;
            lengths.push_back({prefix, at - prefix, LengthField::Varint});
            payloads.emplace_back(at, at + static_cast<size_t>(value));
            at += static_cast<size_t>(value);
            break;
        }
        case 1: // 64 bits
        case 5: // 32 bits
        {
            const size_t width = (tag & 7) == 1 ? 8 : 4;
            if (end - at < width)
                return false;
            numbers.push_back(
                {at, width, width == 8 ? NumberField::Fixed64 : NumberField::Fixed32});
            at += width;
            break;
        }
        // The group wire types 3 and 4 end up here too, so a message holding groups does not count
        // as wire data.
        default:
            return false;
        }
    }
    seed.Boundaries.insert(seed.Boundaries.end(), boundaries.begin(), boundaries.end());
    seed.Lengths.insert(seed.Lengths.end(), lengths.begin(), lengths.end());
    seed.Numbers.insert(seed.Numbers.end(), numbers.begin(), numbers.end());
    // Payloads are walked after this level has been accepted, and their result is dropped: a
    // payload that is no message leaves its parent's fields as they are.
    for (const auto& payload : payloads)
    {
        // A payload that is text or raw data seldom reads as fields; when it does, its
        // "boundaries" are still places worth cutting.
        if (payload.second > payload.first)
            WalkWire(bytes, payload.first, payload.second, depth + 1, seed);
    }
    return true;
}

// Once the signature matches, the answer is true even if the chunks are cut short, so a damaged
// PNG keeps the chunks found so far and is not tried as DDS or protobuf.
bool WalkPng(const std::vector<uint8_t>& bytes, SeedInput& seed)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || memcmp(bytes.data(), kSignature, 8) != 0)
        return false;
    size_t at = 8;
    // Twelve bytes are the smallest chunk: length, type and CRC of four bytes each, with no data.
    // The condition also keeps the subtraction in the length check from going below zero.
    while (at + 12 <= bytes.size())
    {
        seed.Boundaries.push_back(at);
        seed.Lengths.push_back({at, 4, LengthField::BigEndian32});
        // The top byte is widened to unsigned before its shift, since a value of 0x80 or more
        // moved by 24 would not fit a signed int.
        const uint32_t length = static_cast<uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 |
                                bytes[at + 2] << 8 | bytes[at + 3];
        // The bad chunk's start and length field are already recorded and stay usable; there is no
        // reliable place to look for the next one.
        if (length > bytes.size() - at - 12)
            break;
        at += 12 + length;
    }
    return true;
}

bool WalkDds(const std::vector<uint8_t>& bytes, SeedInput& seed)
{
    // 128 bytes are the four-byte magic and the 124-byte header. The fixed offsets below, and the
    // subtraction of 128, rely on this check.
    if (bytes.size() < 128 || memcmp(bytes.data(), "DDS ", 4) != 0)
        return false;
    // Header size, flags, height, width, pitch, depth, mip count; the pixel format's size.
    for (size_t offset : {4, 8, 12, 16, 20, 24, 28, 76})
        seed.Lengths.push_back({offset, 4, LengthField::LittleEndian32});
    for (size_t offset : {4, 76, 108, 128})
        seed.Boundaries.push_back(offset);
    // The mip levels of the top surface halve in size: cut where each would begin.
    for (size_t at = 128, step = (bytes.size() - 128) / 2; step > 0 && at < bytes.size();
         at += step, step /= 2)
        seed.Boundaries.push_back(at);
    return true;
}

// The cut goes behind the line break, so a removed or repeated region takes whole lines with their
// endings. The start of the first line is added by AnalyseSeed.
void FindTextBoundaries(const std::vector<uint8_t>& bytes, SeedInput& seed)
{
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] == '\n')
            seed.Boundaries.push_back(i + 1);
    }
}

void FindGenericBoundaries(const std::vector<uint8_t>& bytes, SeedInput& seed)
{
    // No known structure: powers of two and a spread of points through the file.
    for (size_t at = 4; at < bytes.size(); at *= 2)
        seed.Boundaries.push_back(at);
    // The minimum of 1 keeps the loop moving for files under 32 bytes. A file of 3200 bytes gets
    // points at 100, 200 up to 3100; duplicates of the powers of two are dropped by AnalyseSeed.
    const size_t step = std::max<size_t>(1, bytes.size() / 32);
    for (size_t at = step; at < bytes.size(); at += step)
        seed.Boundaries.push_back(at);
}

// The reverse of ReadVarint. The body runs before the test so that 0 still writes one byte; 300
// becomes AC 02, and the largest 64-bit value takes ten bytes.
void PutVarint(std::vector<uint8_t>& out, uint64_t value)
{
    do
    {
        const uint8_t byte = value & 0x7F;
        value >>= 7;
        out.push_back(value ? byte | 0x80 : byte);
    } while (value);
}

// Part of how input seeds are derived: a change to the result gives a target different inputs for
// the same run seed. Reading the text as unsigned char keeps bytes above 0x7F from being
// sign-extended, whatever the platform's char is.
uint64_t Fnv1a(const std::string& text)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * 0x100000001B3ull;
    return hash;
}

bool IsDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

// The number tokens of a text: digits with an optional sign, fraction and exponent.
std::vector<std::pair<size_t, size_t>> FindNumbers(const std::vector<uint8_t>& bytes)
{
    // Pairs are begin and end offsets, end excluded, in file order and without overlap. In "3-4"
    // the tokens are "3" and "-4", as the sign before a digit is taken with it.
    std::vector<std::pair<size_t, size_t>> numbers;
    size_t i = 0;
    while (i < bytes.size())
    {
        if (!IsDigit(bytes[i]))
        {
            ++i;
            continue;
        }
        size_t begin = i;
        if (begin > 0 && (bytes[begin - 1] == '-' || bytes[begin - 1] == '+'))
            --begin;
        // The scan is loose: "1.2.3" is one token, and an exponent letter is taken even when no
        // digits follow. The byte at i is a digit here, so the outer loop advances.
        while (i < bytes.size() && (IsDigit(bytes[i]) || bytes[i] == '.'))
            ++i;
        if (i < bytes.size() && (bytes[i] == 'e' || bytes[i] == 'E'))
        {
            ++i;
            while (i < bytes.size() && (IsDigit(bytes[i]) || bytes[i] == '-' || bytes[i] == '+'))
                ++i;
        }
        numbers.emplace_back(begin, i);
    }
    return numbers;
}

// Offsets where a non-blank byte follows a blank or the start of the text. The result is empty for
// an empty or all-blank text, and EditText then works at offset 0.
std::vector<size_t> TokenStarts(const std::vector<uint8_t>& bytes)
{
    std::vector<size_t> starts;
    bool inToken = false;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const bool blank =
            bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r';
        if (!blank && !inToken)
            starts.push_back(i);
        inToken = !blank;
    }
    return starts;
}

// An offset past the end is clamped and so appends, which callers need after they have erased
// bytes.
void Insert(std::vector<uint8_t>& bytes, size_t at, const std::string& text)
{
    bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(std::min(at, bytes.size())), text.begin(),
                 text.end());
}
} // namespace

// The state moves by a fixed step and the mixing works on a copy, so a seed of 0 is as good as
// another. Unsigned wrap-around is part of the algorithm.
uint64_t Random::Next()
{
    uint64_t z = (m_State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The index is multiplied by an odd constant, which is one-to-one modulo 2^64, so two indexes of
// the same run and target never share a seed. Nothing depends on earlier inputs, and one index can
// be replayed alone.
uint64_t InputSeed(uint64_t runSeed, const std::string& targetName, uint64_t index)
{
    Random random(runSeed ^ Fnv1a(targetName));
    return random.Next() ^ (index * 0xD6E8FEB86659FD93ull);
}

// PNG and DDS are tried first because their magic bytes are a firmer sign than bytes that happen
// to read as protobuf fields. Text gets boundaries alone, with no length or number fields.
SeedInput AnalyseSeed(std::string path, std::vector<uint8_t> bytes, InputKind kind)
{
    SeedInput seed;
    seed.Path = std::move(path);
    seed.Bytes = std::move(bytes);
    if (kind == InputKind::Text)
        FindTextBoundaries(seed.Bytes, seed);
    else if (!WalkPng(seed.Bytes, seed) && !WalkDds(seed.Bytes, seed))
    {
        if (seed.Bytes.empty() || !WalkWire(seed.Bytes, 0, seed.Bytes.size(), 0, seed))
        {
            seed.Boundaries.clear();
            seed.Lengths.clear();
            seed.Numbers.clear();
            FindGenericBoundaries(seed.Bytes, seed);
        }
    }
    seed.Boundaries.push_back(0);
    seed.Boundaries.push_back(seed.Bytes.size());
    // unique drops equal neighbours only, so the sort must come first. An empty file ends with the
    // single boundary 0.
    std::sort(seed.Boundaries.begin(), seed.Boundaries.end());
    seed.Boundaries.erase(std::unique(seed.Boundaries.begin(), seed.Boundaries.end()),
                          seed.Boundaries.end());
    return seed;
}

// The result lies in 0 to size, both included, so it may be used as an end but not as an index.
// The final clamp is needed for a boundary nudged past the end; a boundary of 0 nudged down stays
// 0.
size_t Mutator::PickBoundary(Random& random, const std::vector<size_t>& boundaries,
                             size_t size) const
{
    // Mostly a region boundary; now and then one byte either side of it, or anywhere.
    if (boundaries.empty() || random.OneIn(8))
        return random.Below(size + 1);
    size_t at = boundaries[random.Below(boundaries.size())];
    if (random.OneIn(4))
        at = random.OneIn(2) ? at + 1 : (at ? at - 1 : 0);
    return std::min(at, size);
}

// Needs at least one seed, as the pick indexes m_Seeds directly. All choices come from one Random
// in a fixed order, so adding, dropping or moving a draw changes what an existing input seed
// produces.
std::vector<uint8_t> Mutator::Make(uint64_t inputSeed, std::string* recipe) const
{
    Random random(inputSeed);
    const SeedInput& seed = m_Seeds[random.Below(m_Seeds.size())];
    // Bytes and boundaries are copies, since the edits change them while the seeds are shared by
    // later inputs.
    std::vector<uint8_t> bytes = seed.Bytes;
    std::vector<size_t> boundaries = seed.Boundaries;
    *recipe = seed.Path + ":";
    const size_t edits = 1 + random.Below(4);
    for (size_t i = 0; i < edits; ++i)
    {
        MutateOnce(random, seed, bytes, boundaries, recipe);
        // Later edits cut at the boundaries still inside the changed input.
        boundaries.erase(std::remove_if(boundaries.begin(), boundaries.end(),
                                        [&](size_t b) { return b > bytes.size(); }),
                         boundaries.end());
    }
    // Splices and long lines do not check the size themselves, so the cap is applied once after
    // the last edit.
    if (bytes.size() > kMaxInputSize)
        bytes.resize(kMaxInputSize);
    return bytes;
}

void Mutator::MutateOnce(Random& random, const SeedInput& seed, std::vector<uint8_t>& bytes,
                         std::vector<size_t>& boundaries, std::string* recipe) const
{
    // Text draws from nine kinds, and both 7 and 8 lead to EditText, so two in nine edits are
    // token edits. Binary draws from eight and never reaches the default case.
    const size_t kinds = m_Kind == InputKind::Text ? 9 : 8;
    const size_t edit = random.Below(kinds);
    switch (edit)
    {
    case 0: // bit flips
    {
        const size_t count = 1 + random.Below(8);
        // Positions may repeat, so the same bit can be flipped back. An empty input is left alone,
        // though the recipe still names the edit.
        for (size_t i = 0; i < count && !bytes.empty(); ++i)
            bytes[random.Below(bytes.size())] ^= static_cast<uint8_t>(1u << random.Below(8));
        *recipe += " bits";
        break;
    }
    case 1: // byte sets, to random and to edge values
    {
        static const uint8_t kEdges[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE};
        const size_t count = 1 + random.Below(8);
        for (size_t i = 0; i < count && !bytes.empty(); ++i)
            bytes[random.Below(bytes.size())] = random.OneIn(2)
                                                    ? kEdges[random.Below(sizeof(kEdges))]
                                                    : static_cast<uint8_t>(random.Next());
        *recipe += " bytes";
        break;
    }
    case 2: // truncation at a region boundary
    {
        const size_t at = PickBoundary(random, boundaries, bytes.size());
        bytes.resize(at);
        *recipe += " truncate@" + std::to_string(at);
        break;
    }
    case 3: // a region repeated
    case 4: // a region removed
    {
        size_t a = PickBoundary(random, boundaries, bytes.size());
        size_t b = PickBoundary(random, boundaries, bytes.size());
        if (a > b)
            std::swap(a, b);
        // An empty region changes nothing and adds nothing to the recipe.
        if (a == b)
            break;
        // A region over half the size limit could not fit twice, so it is removed even when a
        // repeat was drawn.
        if (edit == 4 || (b - a) * 2 > kMaxInputSize)
        {
            bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(a),
                        bytes.begin() + static_cast<ptrdiff_t>(b));
            *recipe += " remove@" + std::to_string(a) + "-" + std::to_string(b);
        }
        else
        {
            // The region is copied first because a vector must not insert a range of its own
            // elements.
            const std::vector<uint8_t> chunk(bytes.begin() + static_cast<ptrdiff_t>(a),
                                             bytes.begin() + static_cast<ptrdiff_t>(b));
            const size_t times = 1 + random.Below(16);
            // Copies go directly behind the original: region 4-10 repeated 3 times turns 6 bytes
            // into 24. The size limit may stop the loop early, while the recipe gives the number
            // drawn.
            for (size_t i = 0; i < times && bytes.size() + chunk.size() <= kMaxInputSize; ++i)
                bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(b), chunk.begin(), chunk.end());
            *recipe += " repeat@" + std::to_string(a) + "-" + std::to_string(b) + "x" +
                       std::to_string(times);
        }
        break;
    }
    case 5: // a huge length field
    {
        static const uint64_t kHuge[] = {0x7FFFFFFFull,         0xFFFFFFFFull, 0x80000000ull,
                                         0xFFFFFFFFFFFFFFFFull, 0x10000000ull, 0x7FFFFFF0ull};
        const uint64_t value = kHuge[random.Below(sizeof(kHuge) / sizeof(kHuge[0]))];
        std::vector<LengthField> fields;
        // Offsets are those of the undamaged seed. The check keeps the write inside the input, but
        // after an earlier edit the bytes there may no longer be the length.
        for (const LengthField& field : seed.Lengths)
            if (field.Offset + field.Width <= bytes.size())
                fields.push_back(field);
        if (fields.empty())
        {
            if (bytes.size() < 4)
                break;
            // Picks an aligned position with four bytes behind it: for 10 bytes, 0 or 4.
            const size_t at = random.Below(bytes.size() / 4) * 4;
            memcpy(&bytes[at], &value, 4);
            *recipe += " huge32@" + std::to_string(at);
            break;
        }
        const LengthField& field = fields[random.Below(fields.size())];
        if (field.Kind == LengthField::Varint)
        {
            std::vector<uint8_t> encoded;
            // The mask matters for the all-ones value alone: it is written in ten bytes one time
            // in four, otherwise as the 32-bit maximum in five.
            PutVarint(encoded, random.OneIn(4) ? value : value & 0xFFFFFFFFull);
            // The new encoding may be longer or shorter than the old one, so the field is cut out
            // and replaced, moving what follows. Fixed-width fields below are overwritten in
            // place.
            bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(field.Offset),
                        bytes.begin() + static_cast<ptrdiff_t>(field.Offset + field.Width));
            bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(field.Offset), encoded.begin(),
                         encoded.end());
        }
        else
        {
            for (size_t i = 0; i < 4; ++i)
            {
                // The first byte takes the top eight bits for big-endian and the lowest eight for
                // little-endian; 0x10000000 is stored as 10 00 00 00 or 00 00 00 10.
                const size_t shift = field.Kind == LengthField::BigEndian32 ? 24 - 8 * i : 8 * i;
                bytes[field.Offset + i] = static_cast<uint8_t>(value >> shift);
            }
        }
        *recipe += " huge-length@" + std::to_string(field.Offset);
        break;
    }
    case 6: // a splice of two seeds at region boundaries
    {
        const SeedInput& other = m_Seeds[random.Below(m_Seeds.size())];
        // The head comes from the current, perhaps already edited input, the tail from the other
        // seed's original bytes. Both seeds may be the same one, and a tail starting at its size
        // adds nothing.
        const size_t a = PickBoundary(random, boundaries, bytes.size());
        const size_t b = PickBoundary(random, other.Boundaries, other.Bytes.size());
        bytes.resize(a);
        bytes.insert(bytes.end(), other.Bytes.begin() + static_cast<ptrdiff_t>(b),
                     other.Bytes.end());
        *recipe += " splice@" + std::to_string(a) + "+" + other.Path + "@" + std::to_string(b);
        break;
    }
    case 7:
        if (m_Kind == InputKind::Binary)
        {
            SetNumberAtLimit(random, seed, bytes, recipe);
            break;
        }
        // A text's numbers are edited as tokens.
        [[fallthrough]];
    default:
        EditText(random, bytes, recipe);
        break;
    }
}

void Mutator::SetNumberAtLimit(Random& random, const SeedInput& seed, std::vector<uint8_t>& bytes,
                               std::string* recipe) const
{
    // Only the fields still where the seed had them: earlier edits may have moved the rest.
    std::vector<const NumberField*> fields;
    for (const NumberField& field : seed.Numbers)
        if (field.Offset + field.Width <= bytes.size())
            fields.push_back(&field);
    if (fields.empty())
        return;
    // Several at once: a count and the data it counts are often neighbours.
    const size_t count = 1 + random.Below(3);
    for (size_t n = 0; n < count; ++n)
    {
        const NumberField& field = *fields[random.Below(fields.size())];
        if (field.Kind == NumberField::Varint)
        {
            static const uint64_t kLimits[] = {0,          1,       0x7F,       0x80,
                                               0xFFFF,     0x10000, 0x7FFFFFFF, 0x80000000,
                                               0xFFFFFFFF, ~0ull,   1ull << 63, ~0ull - 1};
            std::vector<uint8_t> encoded;
            PutVarint(encoded, kLimits[random.Below(sizeof(kLimits) / sizeof(kLimits[0]))]);
            bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(field.Offset),
                        bytes.begin() + static_cast<ptrdiff_t>(field.Offset + field.Width));
            bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(field.Offset), encoded.begin(),
                         encoded.end());
            *recipe += " varint-limit@" + std::to_string(field.Offset);
            // The input no longer lines up with the other fields.
            return;
        }
        if (field.Kind == NumberField::Fixed32)
        {
            // NaN, the infinities, the largest and smallest floats, -0, and integer limits.
            static const uint32_t kLimits[] = {0x7FC00000, 0x7F800000, 0xFF800000, 0x7F7FFFFF,
                                               0xFF7FFFFF, 0x00000001, 0x80000000, 0x7FFFFFFF,
                                               0xFFFFFFFF, 0x00000000, 0x4F000000, 0xCF000000};
            const uint32_t value = kLimits[random.Below(sizeof(kLimits) / sizeof(kLimits[0]))];
            memcpy(&bytes[field.Offset], &value, 4);
        }
        else
        {
            static const uint64_t kLimits[] = {0x7FF8000000000000ull, 0x7FF0000000000000ull,
                                               0xFFF0000000000000ull, 0x7FEFFFFFFFFFFFFFull,
                                               0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull};
            const uint64_t value = kLimits[random.Below(sizeof(kLimits) / sizeof(kLimits[0]))];
            memcpy(&bytes[field.Offset], &value, 8);
        }
        *recipe += " number-limit@" + std::to_string(field.Offset);
    }
}

void Mutator::EditText(Random& random, std::vector<uint8_t>& bytes, std::string* recipe) const
{
    const std::vector<size_t> tokens = TokenStarts(bytes);
    // Drawn before the kind of edit is chosen, so that it is consumed even by the number edit,
    // which may not use it.
    const size_t at = tokens.empty() ? 0 : tokens[random.Below(tokens.size())];
    switch (random.Below(5))
    {
    case 0: // an unbalanced quote or bracket
    {
        static const char kOpenClose[] = "\"'()[]{}<>";
        // The size less one leaves out the literal's closing NUL.
        Insert(bytes, at, std::string(1, kOpenClose[random.Below(sizeof(kOpenClose) - 1)]));
        *recipe += " unbalanced@" + std::to_string(at);
        break;
    }
    case 1: // a very long line: a token or one character repeated, with no line break
    {
        size_t end = at;
        // The unit is at most 64 bytes and stops before a space or line break. It is empty when
        // the text has no token, and a single character must then take its place or the filling
        // loop would never end.
        while (end < bytes.size() && end - at < 64 && bytes[end] != ' ' && bytes[end] != '\n')
            ++end;
        std::string unit(bytes.begin() + static_cast<ptrdiff_t>(at),
                         bytes.begin() + static_cast<ptrdiff_t>(end));
        if (unit.empty() || random.OneIn(2))
            unit = std::string(1, static_cast<char>("aZ9_.;-"[random.Below(7)]));
        const size_t length = size_t(1) << (12 + random.Below(9)); // 4 KiB .. 1 MiB
        std::string line;
        line.reserve(length + unit.size());
        // Whole units are added, so the line can pass the length slightly: a 5-byte unit for 4096
        // gives 4100 bytes. The recipe reports 4096.
        while (line.size() < length)
            line += unit;
        Insert(bytes, at, line);
        *recipe += " long-line@" + std::to_string(at) + "x" + std::to_string(length);
        break;
    }
    case 2: // invalid UTF-8: overlong forms, lone continuation bytes, cut sequences, surrogates
    {
        static const char* const kInvalid[] = {
            "\xC0\x80",     "\xFF",         "\x80",     "\xE2\x82",
            "\xF8\x88\x80", "\xED\xA0\x80", "\xFE\xFF", "\xF4\x90\x80\x80"};
        // The entries are converted as C strings, so a sequence added to the table cannot contain
        // a zero byte.
        Insert(bytes, at, kInvalid[random.Below(sizeof(kInvalid) / sizeof(kInvalid[0]))]);
        *recipe += " bad-utf8@" + std::to_string(at);
        break;
    }
    case 3: // a number at its limits
    {
        static const char* const kLimits[] = {"2147483647",
                                              "-2147483648",
                                              "4294967295",
                                              "4294967296",
                                              "9223372036854775807",
                                              "-9223372036854775809",
                                              "1e308",
                                              "1e309",
                                              "-1e-400",
                                              "3.4028236e38",
                                              "nan",
                                              "inf",
                                              "-0",
                                              "0x7FFFFFFF",
                                              "99999999999999999999999999999",
                                              "1.0e",
                                              "0"};
        const std::vector<std::pair<size_t, size_t>> numbers = FindNumbers(bytes);
        const char* limit = kLimits[random.Below(sizeof(kLimits) / sizeof(kLimits[0]))];
        if (numbers.empty())
        {
            Insert(bytes, at, limit);
        }
        else
        {
            const auto& number = numbers[random.Below(numbers.size())];
            bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(number.first),
                        bytes.begin() + static_cast<ptrdiff_t>(number.second));
            // The limit goes in where the old number began, so the text around it stays intact.
            // Insert's clamp also covers a number that ended the text.
            Insert(bytes, number.first, limit);
        }
        *recipe += std::string(" number=") + limit;
        break;
    }
    default: // a token removed, or a NUL put in its place
    {
        size_t end = at;
        while (end < bytes.size() && bytes[end] != ' ' && bytes[end] != '\n')
            ++end;
        bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(std::min(at, bytes.size())),
                    bytes.begin() + static_cast<ptrdiff_t>(end));
        if (random.OneIn(2))
            Insert(bytes, at, std::string(1, '\0'));
        *recipe += " token-cut@" + std::to_string(at);
        break;
    }
    }
}

} // namespace Fuzz
