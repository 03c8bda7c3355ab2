// scenepack-print PACK.SSS: lists a scene pack's object tree, materials, textures, lights,
// cameras and environment, in a stable form.
#include "PackPrinter.h"

#include <fstream>
#include <iostream>

// Parses the pack named by the one argument and prints its listing to standard output; errors go
// to standard error, with exit code 2 for wrong usage and 1 for a bad pack.
int main(int argc, char** argv)
{
    const char* const usage = "usage: scenepack-print PACK.SSS\n";
    // A lone --help also passes the count check below, so without this test it would be opened as
    // a pack.
    if (argc == 2 && std::string(argv[1]) == "--help")
    {
        std::cout << usage;
        return 0;
    }
    if (argc != 2)
    {
        std::cerr << usage;
        return 2;
    }
    std::ifstream stream(argv[1], std::ios::binary);
    if (!stream)
    {
        std::cerr << "scenepack-print: cannot read " << argv[1] << "\n";
        return 1;
    }
    ScenePack::Scene scene;
    // The partial parse accepts absent required fields, so that damage and missing fields get
    // separate messages.
    if (!scene.ParsePartialFromIstream(&stream))
    {
        std::cerr << argv[1] << ": not a scene pack (the protobuf encoding is damaged)\n";
        return 1;
    }
    if (!scene.IsInitialized())
    {
        std::cerr << argv[1] << ": required fields missing: " << scene.InitializationErrorString()
                  << "\n";
        return 1;
    }
    scenepack::PrintPack(scene, std::cout);
    return 0;
}
