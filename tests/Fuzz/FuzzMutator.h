// The mutation engine: damaged inputs made from a reader's seed files, each one fixed by its
// input seed alone, so that a failure is made again from its seed number.
#pragma once

#include "FuzzTarget.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Fuzz
{

// splitmix64: the same sequence from the same seed on every machine and in both trees.
class Random
{
public:
    explicit Random(uint64_t seed) : m_State(seed) {}
    uint64_t Next();
    // 0 .. count-1; 0 when count is 0.
    size_t Below(size_t count) { return count ? static_cast<size_t>(Next() % count) : 0; }
    bool OneIn(size_t count) { return Below(count) == 0; }

private:
    uint64_t m_State;
};

// A number field whose value says how much follows: the edits make it huge.
struct LengthField
{
    enum Encoding
    {
        Varint,
        LittleEndian32,
        BigEndian32
    };
    size_t Offset = 0;
    size_t Width = 0;
    Encoding Kind = Varint;
};

// A number stored in the file's own binary form: the edits put values at its type's limits.
struct NumberField
{
    enum Encoding
    {
        Varint,
        Fixed32, // a float or a 32-bit integer
        Fixed64
    };
    size_t Offset = 0;
    size_t Width = 0;
    Encoding Kind = Varint;
};

// One seed file and the structure found in it: where its regions (protobuf fields, PNG chunks,
// DDS header parts, text lines) begin, its length fields and its protobuf number fields.
struct SeedInput
{
    std::string Path;
    std::vector<uint8_t> Bytes;
    std::vector<size_t> Boundaries; // sorted, with 0 and the size
    std::vector<LengthField> Lengths;
    std::vector<NumberField> Numbers;
};

SeedInput AnalyseSeed(std::string path, std::vector<uint8_t> bytes, InputKind kind);

// The same 64-bit input seed for the same run seed, target and input index.
uint64_t InputSeed(uint64_t runSeed, const std::string& targetName, uint64_t index);

class Mutator
{
public:
    // Inputs never grow past this: a reader's limits are tried, the driver's memory is not.
    static constexpr size_t kMaxInputSize = 24u << 20;

    Mutator(const std::vector<SeedInput>& seeds, InputKind kind) : m_Seeds(seeds), m_Kind(kind) {}

    // One damaged input; recipe names the seed file and the edits made, for the failure report.
    std::vector<uint8_t> Make(uint64_t inputSeed, std::string* recipe) const;

private:
    void MutateOnce(Random& random, const SeedInput& seed, std::vector<uint8_t>& bytes,
                    std::vector<size_t>& boundaries, std::string* recipe) const;
    void SetNumberAtLimit(Random& random, const SeedInput& seed, std::vector<uint8_t>& bytes,
                          std::string* recipe) const;
    void EditText(Random& random, std::vector<uint8_t>& bytes, std::string* recipe) const;
    size_t PickBoundary(Random& random, const std::vector<size_t>& boundaries, size_t size) const;

    const std::vector<SeedInput>& m_Seeds;
    InputKind m_Kind;
};

} // namespace Fuzz
