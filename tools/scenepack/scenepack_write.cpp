// scenepack-write DESCRIPTION.json OUT.SSS: builds a scene pack from a JSON scene description.
//
// On bad input it names the place in the description (a JSON pointer such as
// /objects/2/meshes/0/material), exits with 1 and leaves OUT.SSS as it was.
//
// Conventions: z is up; lengths in scene units; angles in degrees; times in whole
// milliseconds; colours [r, g, b] or [r, g, b, a] from 0 to 1 (alpha 1 when left out);
// vectors [x, y, z]; a matrix is 16 numbers (or 4 rows of 4), row-major with row vectors,
// the translation in values 12-14. Triangles wind clockwise as seen from the side they face.
// Every field not listed here is an error; names are case-sensitive and unique.
//
// Top level (every field optional):
//   "textures"     images to embed: "path" or {"name": ..., "file": "path"}; paths are
//                  relative to the description; the name defaults to the file's name.
//   "materials"    [material]
//   "meshes"       [mesh], each with a "name": meshes that objects use by name.
//   "objects"      [object]
//   "environment"  {"ambient": colour for the geometry objects,
//                   "excluded": [geometry objects that get no ambient colour]}
//   "metadata"     any JSON, stored as text.
//   "external"     {"objects": [names], "materials": [names]} that packs loaded before this
//                  one bring: they may be used as parents, bones and materials.
//
// Material: "name" (required); "diffuse" (default [1, 1, 1, 1]); "ambient" (default the
//   diffuse colour); "specular", "emissive" (default [0, 0, 0, 0]); "power" (0); "twoSided"
//   (false); "alphaRef" (0 to 255, unset by default); "maps": [map]; "metadata": a JSON
//   object of material settings, e.g. {"diffuseMixMode": "MULTIPLY", "diffuseMixIndex": 0}.
// Map: "type" (required): "Diffuse", "Diffuse2", "Diffuse3", "Bump", "Environment", "Alpha",
//   "Light", "DiffuseAlpha" or "EnvAlpha"; "texture": name, or "textures": [names] (the
//   frames of an animated map); a name that is not embedded is looked up in the renderer's
//   storage (a warning says so); "channel": the texture-coordinate set (0); "address":
//   "wrap", "mirror", "clamp" or "border", or [u, v] (wrap), or "addressModes": the raw
//   flag word; "width", "height": the size the images were made for; "metadata": any JSON.
//
// Object: "name" (required); "parent": the name of another object (none: the scene root);
//   "children": [object], whose parent this object is; "userProperties": a JSON object.
//   The kind: an object with "light" is a light, one with "camera" a camera, any other a
//   geometry object, which may have "meshes" (a geometry object without them is a plain
//   node of the tree).
//   The transform, one of: "matrix"; "position" ([0, 0, 0]), "rotation" ([0, 0, 0], about x,
//   then y, then z, right-handed) and "scale" ([1, 1, 1] or one number), applied scale first;
//   "position" with "target" (and "up", default [0, 0, 1]): the object's -z axis points at
//   the target, which is where cameras look and lights shine. No transform: the identity.
//   "keyFrames": [{"time": ms, and a transform}] in ascending time, in place of a transform;
//   "keyFrameRate": keys a second to resample them to (the renderer is made for 30), each
//   resampled key interpolating the transform's values; "animTimeStart", "animTimeEnd"
//   (default the first and last key's time).
//   "meshes": [mesh, or the name of a named mesh, or {"mesh": name, "material": name} for a
//   named mesh with another material]; or "meshFrames": [{"time": ms, "meshes": [...]}] for
//   meshes that change over time (frame 0 is the one drawn at rest); or "occluder":
//   {"size": [x, y], "center": [x, y, z]}, an invisible rectangle in the local x-y plane
//   that hides what lies behind it from the renderer's culling (the object's name must
//   contain "Occluder", which is how the renderer finds occluders).
// Light: "type" (required): "point", "spot" or "directional"; "diffuse" ([1, 1, 1, 1]);
//   "specular" (the diffuse colour); "ambient" ([0, 0, 0, 1]); point and spot lights:
//   "range" (required), "attenuation": [constant, linear, quadratic] ([1, 0, 0]); spot
//   lights: "falloff" (1), "innerCone" (30), "outerCone" (45), full cone angles; "excluded":
//   [geometry objects of this pack that the light does not light].
// Camera: "fov" (vertical, 60), "aspect" (1.3333), "near" (1), "far" (10000); or
//   "orthographic": [width, height] with "near" and "far"; or "projection": a matrix.
//
// Mesh: "name"; "material": a material's name; "metadata": a JSON object; and the geometry,
//   exactly one of:
//   "box": {"size": [x, y, z] ([1, 1, 1]), "center": [x, y, z] ([0, 0, 0])};
//   "plane": {"size": [x, y] ([1, 1]), "center"}: in the local x-y plane, facing +z;
//     both also take "uvScale": [u, v] ([1, 1]) and "texCoordSets": how many copies of the
//     generated texture coordinates (1); they get normals and one texture image a face.
//   "positions": [[x, y, z], ...] (1 to 65535 vertices) with "triangles": [[a, b, c], ...]
//     (vertex indices) and any of these, one entry a vertex:
//     "normals": [[x, y, z], ...]; "colors", "specularColors": [colour, ...];
//     "texCoords": [set, ...], a set being [[u, v], ...] (or 1, 3 or 4 values a vertex);
//     "tangents": [[x, y, z] or [x, y, z, w], ...], stored as one more coordinate set;
//     skinned meshes: "blendWeights": [[w0, w1, w2], ...] (1 to 3; the fourth weight is 1
//     minus their sum), "boneIndices": [[i0, i1, i2, i3], ...] (1 to 4, from 0 to 254) and
//     "bones": [{"name": object, "index": i}, ...] or [object names] (index = place).
//   The vertex format follows from the attributes given: position, blend weights and bone
//   indices, normal, colour, specular colour, texture coordinates, tangents.
#include "JsonNode.h"
#include "SceneBuilder.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace
{
const char kHelp[] =
#include "WriteHelp.inc"
    ;

bool ReadText(const std::string& path, std::string* text)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
    {
        return false;
    }
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    *text = bytes.str();
    return true;
}

std::string Directory(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// Written beside the output and renamed over it, so a failed write leaves the old pack.
bool WritePack(const ScenePack::Scene& scene, const std::string& path)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        if (!stream || !scene.SerializeToOstream(&stream) || !stream.flush())
        {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

int Run(const std::string& input, const std::string& output)
{
    std::string text;
    if (!ReadText(input, &text))
    {
        std::cerr << "scenepack-write: cannot read " << input << "\n";
        return 1;
    }
    std::vector<std::string> warnings;
    ScenePack::Scene scene;
    try
    {
        scene =
            scenepack::BuildScene(scenepack::ParseDescription(text), Directory(input), &warnings);
    }
    catch (const scenepack::DescriptionError& error)
    {
        std::cerr << input << ": " << error.what() << "\n";
        return 1;
    }
    for (const std::string& warning : warnings)
    {
        std::cerr << input << ": warning: " << warning << "\n";
    }
    if (!WritePack(scene, output))
    {
        std::cerr << "scenepack-write: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h")
    {
        std::cout << kHelp;
        return 0;
    }
    if (argc != 3)
    {
        std::cerr << "usage: scenepack-write DESCRIPTION.json OUT.SSS (--help for the format)\n";
        return 2;
    }
    return Run(argv[1], argv[2]);
}
