// PerlinNoise3: three-dimensional improved Perlin noise in single precision.
#pragma once

// A smooth value in [-1, 1]; 0 at every lattice point, period 256 along each axis.
float PerlinNoise3(float x, float y, float z);
