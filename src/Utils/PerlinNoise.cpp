// Improved Perlin noise over the reference permutation, evaluated in single precision.
#include "Utils/PerlinNoise.h"

#include <array>
#include <cstdint>

namespace
{
const int kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103,
    30,  69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,
    197, 62,  94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174,
    20,  125, 136, 171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231,
    83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143,
    54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196,
    135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124,
    123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,
    182, 189, 28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101,
    155, 167, 43,  172, 9,   129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185,
    112, 104, 218, 246, 97,  228, 251, 34,  242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,
    51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,  181, 199, 106, 157, 184, 84,  204, 176,
    115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114, 67,  29,  24,  72,  243,
    141, 128, 195, 78,  66,  215, 61,  156, 180};

// Stored twice so every hash index up to 511 reads without wrapping. Filled at compile time,
// so no first call has to fill it.
constexpr std::array<int32_t, 512> MakeTable()
{
    // The braces zero the array first, since before C++20 a constexpr function may not leave a
    // local uninitialised. The mask then makes entry 256 equal entry 0, 257 equal entry 1 and so
    // on.
    std::array<int32_t, 512> table{};
    for (int i = 0; i < 512; ++i)
        table[i] = kPermutation[i & 255];
    return table;
}
constexpr std::array<int32_t, 512> P = MakeTable();

struct Lattice
{
    int index;      // low 8 bits of the cell
    float fraction; // in [0, 1)
};

// floor through a 32-bit integer where one holds it; beyond, the coordinate is its own cell.
Lattice Split(float c)
{
    // Converting a float outside the int32_t range is undefined, so such values leave here. The
    // negated test also catches NaN, for which both comparisons fail. c - c is 0 for a finite
    // coordinate and NaN for an infinite one or NaN.
    if (!(c >= -2147483648.0f && c < 2147483648.0f))
        return Lattice{0, c - c};
    int32_t cell = static_cast<int32_t>(c);
    // The cast truncates towards zero, so negative non-integers need one step down: -0.25 gives
    // cell 0, then -1, hence index 255 and fraction 0.75.
    if (static_cast<float>(cell) > c)
        --cell;
    return Lattice{cell & 255, c - static_cast<float>(cell)};
}

// Maps 0 to 0, 0.5 to 0.5 and 1 to 1, with first and second derivatives of zero at both ends, so
// neighbouring cells join without a visible crease.
float Fade(float t)
{
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

float Lerp(float f, float a, float b)
{
    return a + f * (b - a);
}

// Dot product with a gradient picked by the low four hash bits: two coordinates are chosen, then
// bits 0 and 1 set their signs. Hash 5 takes x and z and negates the first, giving z - x.
float Gradient(int32_t hash, float x, float y, float z)
{
    const int g = hash & 15;
    const float u = g < 8 ? x : y;
    const float v = g < 4 ? y : (g == 12 || g == 14 ? x : z);
    return ((g & 1) ? -u : u) + ((g & 2) ? -v : v);
}
} // namespace

float PerlinNoise3(float x, float y, float z)
{
    const Lattice lx = Split(x);
    const Lattice ly = Split(y);
    const Lattice lz = Split(z);
    const float fx = lx.fraction;
    const float fy = ly.fraction;
    const float fz = lz.fraction;
    const float u = Fade(fx);
    const float v = Fade(fy);
    const float w = Fade(fz);

    // Hashes the cell's corners one axis at a time. Each sum is at most 255 + 255 = 510, so the +
    // 1 lookups end at 511, the last entry of P.
    const int32_t A = P[lx.index] + ly.index;
    const int32_t AA = P[A] + lz.index;
    const int32_t AB = P[A + 1] + lz.index;
    const int32_t B = P[lx.index + 1] + ly.index;
    const int32_t BA = P[B] + lz.index;
    const int32_t BB = P[B + 1] + lz.index;

    // Blends along x for the four y/z edges, then along y and z. Each corner's gradient gets the
    // offset from that corner, hence the - 1 on its far axes.
    const float x0 = Lerp(u, Gradient(P[AA], fx, fy, fz), Gradient(P[BA], fx - 1, fy, fz));
    const float x1 = Lerp(u, Gradient(P[AB], fx, fy - 1, fz), Gradient(P[BB], fx - 1, fy - 1, fz));
    const float x2 =
        Lerp(u, Gradient(P[AA + 1], fx, fy, fz - 1), Gradient(P[BA + 1], fx - 1, fy, fz - 1));
    const float x3 = Lerp(u, Gradient(P[AB + 1], fx, fy - 1, fz - 1),
                          Gradient(P[BB + 1], fx - 1, fy - 1, fz - 1));
    return Lerp(w, Lerp(v, x0, x1), Lerp(v, x2, x3));
}
