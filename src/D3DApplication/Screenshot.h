// Saving the front buffer as a JPEG file: the screenshot key and the testing mode use it.
#pragma once

#include <d3d9.h>
#include <string>

// The first free "<pictures folder>\<prefix> Screenshot NN.jpg" for NN = 01..999 (the 999th
// when all exist); the folder is "C:\" when the pictures folder is unknown.
std::string MakeScreenshotFileName(const std::string& prefix);

// Saves the front buffer of swap chain "adapter" (multi-head) or 0 to fileName, or to
// MakeScreenshotFileName(prefix) when fileName is null. Throws std::invalid_argument without a
// device and std::runtime_error when a step fails; the surface is released first.
void Screenshot(UINT adapter, bool multiHead, IDirect3DDevice9* device, const std::string& prefix,
                const char* fileName);
