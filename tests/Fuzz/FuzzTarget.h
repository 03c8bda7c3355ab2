// A reader of outside data as the fuzz driver sees it: a name, the seed files its damaged inputs
// are made from, and a function that feeds it one input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct IDirect3DDevice9;

namespace Fuzz
{

// What a target may ask of the driver while it runs one input.
class FuzzContext
{
public:
    virtual ~FuzzContext() = default;
    // A device on a hidden window of the virtual display, made on first use and kept for the
    // whole run; null in a driver built without Direct3D (the 32-bit tree).
    virtual IDirect3DDevice9* Device() = 0;
    // A folder of the driver's own, emptied before each input, for readers that take a path.
    virtual const std::wstring& ScratchFolder() = 0;
};

enum class InputKind
{
    Binary,
    Text // token-level edits are added to the byte-level ones
};

struct FuzzTarget
{
    std::string Name;               // as tools/fuzz prints it: "packs", "fonts", ...
    std::vector<std::string> Seeds; // files or folders relative to the repository root
    std::string SeedPattern;        // for folders, e.g. "*.fnt"; empty takes every file
    InputKind Kind = InputKind::Binary;
    std::function<void(FuzzContext&, const std::vector<uint8_t>& input)> Run;
};

// Each target file registers its targets at start-up with
//   static const bool registered = Fuzz::RegisterTarget({...});
// Target files are compiled straight into the driver program (not through a static library,
// whose linker would drop the unreferenced registrations).
bool RegisterTarget(FuzzTarget target);

} // namespace Fuzz
