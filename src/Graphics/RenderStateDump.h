// The render-state dump: a snapshot of the device's states, transforms, bound textures, material
// and shaders, written as text files and bitmaps into one directory, for looking at a draw that
// comes out wrong.
#pragma once

#include <d3d9.h>

#include <cstdio>
#include <string>

// Creates the directory (relative to the working directory unless absolute) and writes
// "RenderStates.txt", "TextureStageStates.txt", "Matrices.txt", the texture images,
// "Material.txt" and "Shaders.txt" into it. Reads the state cache's device and changes nothing
// on it; whatever cannot be read or written is left out and the dump goes on. Without a device
// nothing is written.
void DumpRenderState(const std::string& directory);

// The steps of the dump; each text file is replaced, in text mode.
void DumpRenderStates(const std::string& path);
void DumpTextureStageStates(const std::string& path);
// The cached transforms, not the device's.
void DumpMatrices(const std::string& path);
// The images of the textures on the stages up to the first stage without one.
void DumpTextures(const std::string& directory);

// "Undefined: %u" for a state the dump does not list.
std::string GetRenderStateName(D3DRENDERSTATETYPE state);
std::string GetTextureStageStateName(D3DTEXTURESTAGESTATETYPE state);
// Empty for a value the state's table does not list, and for a state the dump does not list.
std::string FormatRenderStateValue(D3DRENDERSTATETYPE state, DWORD value);
std::string FormatTextureStageStateValue(D3DTEXTURESTAGESTATETYPE state, DWORD value);
// Four lines, one a row, each value followed by a blank.
void PrintMatrix(FILE* file, const float* values);
