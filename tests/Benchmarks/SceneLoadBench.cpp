// Scene-load benchmark: a generated pack of 100,000 triangles in 1,000 geometry objects, timed
// once as a bare protobuf parse and once as the whole Scene::Load on a real device.
#include "BenchClock.h"
#include "Graphics/DeviceStateCache.h"
#include "Scene/Scene.h"
#include "ScenePack/Scene.pb.h"
#include "Support/TempDirectory.h"
#include "Support/TestDevice.h"
#include "Utils/Log.h"
#include "Utils/Storage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
const char* const kPackName = "SceneLoadBench.sss";
const int kObjects = 1000;
// A grid of 10 x 5 quads: 100 triangles an object.
const int kColumns = 10;
const int kRows = 5;
// Objects take materials in turn by index % 4, so each material serves 250 of the 1000 objects.
const int kMaterials = 4;
// Every tenth object heads a group of ten; heads chain under one another up to ten deep.
const int kGroupSize = 10;
// Counts heads only: objects 0, 10, ... 90 form one chain, and a member of the last group, such as
// 95 under 90, sits one level deeper. With 1000 objects this gives ten separate chains.
const int kChainLength = 10;
const int kRuns = 7;
const double kTargetRatio = 3.0;
const size_t kLogLinesShown = 5;
// D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1: position, normal, one texture coordinate.
const int kVertexFormat = 0x112;

// Written into the pack as raw memory, so the field order and sizes must match kVertexFormat: 12
// bytes of position, 12 of normal, 8 of texture coordinate.
struct Vertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(Vertex) == 32, "the 0x112 layout is 32 bytes");

// Parents are linked by name, so an object and the children that refer to it must both get the
// name from here. Index 7 gives BenchObject0007.
std::string ObjectName(int index)
{
    char name[32];
    snprintf(name, sizeof(name), "BenchObject%04d", index);
    return name;
}

std::string MaterialName(int index)
{
    return "BenchMaterial" + std::to_string(index);
}

// Group members hang under their head, heads under the head ten groups back.
std::string ParentName(int index)
{
    // Object 37 is a member: 37 - 7 = 30, so its parent is BenchObject0030.
    if (index % kGroupSize)
        return ObjectName(index - index % kGroupSize);
    // Heads 0, 100, 200 and so on start a chain. The empty name tells AddGeomObject to leave the
    // parent field unset.
    if (index % (kGroupSize * kChainLength) == 0)
        return std::string();
    // Head 230 hangs under 220. A parent's index is always lower than its child's, so the parent
    // is already in the pack when the child is added.
    return ObjectName(index - kGroupSize);
}

void SetColor(ScenePack::Color* color, float r, float g, float b)
{
    color->set_r(r);
    color->set_g(g);
    color->set_b(b);
    color->set_a(1.0f);
}

void AddMaterials(ScenePack::Scene& pack)
{
    for (int i = 0; i < kMaterials; ++i)
    {
        ScenePack::Material* material = pack.add_material();
        material->set_name(MaterialName(i));
        SetColor(material->mutable_diffuse(), 0.2f + 0.2f * i, 0.5f, 0.8f - 0.2f * i);
        SetColor(material->mutable_ambient(), 0.2f, 0.2f, 0.2f);
        SetColor(material->mutable_specular(), 1.0f, 1.0f, 1.0f);
        SetColor(material->mutable_emissive(), 0.0f, 0.0f, 0.0f);
        material->set_power(16.0f);
        // Materials 1 and 3 are two-sided, 0 and 2 are not.
        material->set_twosided(i % 2 == 1);
    }
}

// A gently waved sheet, so that normals and texture coordinates vary as in a real mesh.
void FillGridMesh(ScenePack::Mesh* mesh, int materialIndex)
{
    std::vector<Vertex> vertices;
    // Both loops run to and including the last value, as a grid has one more line of vertices than
    // quads each way: 6 x 11 = 66 vertices.
    for (int row = 0; row <= kRows; ++row)
        for (int column = 0; column <= kColumns; ++column)
        {
            const float x = static_cast<float>(column), z = static_cast<float>(row);
            // The slope is the derivative of the height 0.2 * sin(x / 2) used below, and the
            // normal is (-slope, 1, 0) scaled to unit length. At x = 0 the slope is 0.1, which
            // gives about (-0.0995, 0.995, 0).
            const float slope = 0.1f * std::cos(x * 0.5f);
            const float length = std::sqrt(slope * slope + 1.0f);
            vertices.push_back({x, 0.2f * std::sin(x * 0.5f), z, -slope / length, 1.0f / length,
                                0.0f, x / kColumns, z / kRows});
        }
    std::vector<uint16_t> indices;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
        {
            // A row holds 11 vertices, not 10. Row 1, column 2 gives corner 13 and above 24, hence
            // the indices 13, 24, 14 and 14, 24, 25. The highest index of the mesh is 65, well
            // within 16 bits.
            const uint16_t corner = static_cast<uint16_t>(row * (kColumns + 1) + column);
            const uint16_t above = static_cast<uint16_t>(corner + kColumns + 1);
            // The two triangles share the edge from corner + 1 to above and wind the same way, so
            // both face the same side.
            const uint16_t quad[] = {corner,
                                     above,
                                     static_cast<uint16_t>(corner + 1),
                                     static_cast<uint16_t>(corner + 1),
                                     above,
                                     static_cast<uint16_t>(above + 1)};
            indices.insert(indices.end(), std::begin(quad), std::end(quad));
        }
    mesh->set_materialname(MaterialName(materialIndex));
    mesh->set_vertexformat(kVertexFormat);
    // The count fields hold elements while the data is sized in bytes: 66 vertices in 2112 bytes,
    // and 300 indices in 600 bytes.
    mesh->set_numvertices(static_cast<int32_t>(vertices.size()));
    mesh->set_vertices(vertices.data(), vertices.size() * sizeof(Vertex));
    mesh->set_numindices(static_cast<int32_t>(indices.size()));
    mesh->set_indices(indices.data(), indices.size() * sizeof(uint16_t));
}

void AddGeomObject(ScenePack::Scene& pack, int index)
{
    ScenePack::GeomObject* geomObject = pack.add_geomobject();
    ScenePack::ObjectProperties* properties = geomObject->mutable_object();
    properties->set_name(ObjectName(index));
    const std::string parent = ParentName(index);
    if (!parent.empty())
        properties->set_parentname(parent);

    // Translation only, row vectors: members step along x, heads along z.
    ScenePack::MatrixFrame* frame = properties->add_matrixframe();
    frame->set_time(0);
    const float translation[3] = {index % kGroupSize ? 12.0f : 0.0f, 0.0f,
                                  index % kGroupSize ? 0.0f : 8.0f};
    // All 16 values are appended first, since set_values can only overwrite an element that
    // exists. Indices 0, 5, 10 and 15 are the diagonal, which makes an identity matrix.
    for (int i = 0; i < 16; ++i)
        frame->mutable_matrix()->add_values(i % 5 == 0 ? 1.0f : 0.0f);
    // Elements 12 to 14 are the start of the fourth row, where a row-vector matrix keeps its
    // translation; element 15 stays 1.
    for (int i = 0; i < 3; ++i)
        frame->mutable_matrix()->set_values(12 + i, translation[i]);

    ScenePack::MeshFrame* meshFrame = geomObject->add_meshframe();
    meshFrame->set_time(0);
    FillGridMesh(meshFrame->add_mesh(), index % kMaterials);
}

std::string MakePackBytes()
{
    ScenePack::Scene pack;
    AddMaterials(pack);
    for (int i = 0; i < kObjects; ++i)
        AddGeomObject(pack, i);
    // Checked before serializing so that a missing required field is reported by its name. Both
    // failures return an empty string, which main takes as the sign to stop.
    if (!pack.IsInitialized())
    {
        printf("SceneLoadBench: the generated pack lacks %s\n",
               pack.InitializationErrorString().c_str());
        return std::string();
    }
    std::string bytes;
    if (!pack.SerializeToString(&bytes))
        return std::string();
    return bytes;
}

// The fastest of kRuns runs: the one least disturbed by the rest of the system.
double BestOf(const std::function<bool()>& run)
{
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < kRuns; ++i)
    {
        const double start = BenchNowMs();
        // One failed run gives up the whole measurement. A time is not negative, so callers can
        // test for a result below zero.
        if (!run())
            return -1.0;
        best = std::min(best, BenchNowMs() - start);
    }
    return best;
}

bool ReadAndParse(const std::string& path)
{
    // Binary mode matters: text mode on Windows would translate line ends and could stop early at
    // a 0x1A byte in the vertex data.
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::string bytes;
    char chunk[65536];
    size_t count;
    while ((count = fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.append(chunk, count);
    fclose(file);
    ScenePack::Scene pack;
    // The object count turns a parse that succeeds with too few objects into a failure. The
    // message and the byte string are destroyed before the caller reads the clock, so the parse
    // time includes freeing them, as the load time includes deleting the scene.
    return pack.ParseFromString(bytes) && pack.geomobject_size() == kObjects;
}

struct LoadResult
{
    size_t objects = 0;
    size_t queueParts = 0;
};

void LoadScene(IDirect3DDevice9* device, LoadResult& result)
{
    Scene* scene = new Scene(device);
    scene->Load(kPackName, nullptr);
    // The counts must be read before the scene is deleted. Every load overwrites them, so main
    // prints those of the last timed whole load.
    result.objects = scene->GetObjects().size();
    result.queueParts = scene->GetRenderQueue().size();
    delete scene;
}

// Where a load spends its time: the same work as LoadScene with each step timed on its own.
struct LoadStages
{
    // Starts at infinity so that the first measurement always replaces it. It must stay declared
    // before the other steps, whose initializers copy it.
    double make = std::numeric_limits<double>::infinity();
    double preload = make, build = make, destroy = make;
};

void TimeLoadStages(IDirect3DDevice9* device, LoadStages& best)
{
    const double start = BenchNowMs();
    Scene* scene = new Scene(device);
    const double made = BenchNowMs();
    // Done apart from Load so that reading and parsing the pack is timed separately from building
    // the scene out of it.
    scene->PreloadSceneFile(kPackName);
    const double preloaded = BenchNowMs();
    scene->Load(kPackName, nullptr);
    const double built = BenchNowMs();
    delete scene;
    const double destroyed = BenchNowMs();
    // Each step keeps its own minimum, perhaps from different runs, so the four figures need not
    // add up to the best whole load.
    best.make = std::min(best.make, made - start);
    best.preload = std::min(best.preload, preloaded - made);
    best.build = std::min(best.build, built - preloaded);
    best.destroy = std::min(best.destroy, destroyed - built);
}

// Whole loads and step-timed loads take turns: the buffer pools keep the entries of deleted
// meshes until they next upload, so every load finds them a little fuller than the one before.
double BestLoad(IDirect3DDevice9* device, LoadResult& loaded, LoadStages& stages)
{
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < kRuns; ++i)
    {
        const double start = BenchNowMs();
        LoadScene(device, loaded);
        // Only the whole load counts here; the step-timed load that follows goes into stages
        // alone. The loop thus makes 14 loads in all.
        best = std::min(best, BenchNowMs() - start);
        TimeLoadStages(device, stages);
    }
    return best;
}

// The first log lines one load wrote, so that a refused pack or object shows beside the
// figures.
void PrintLoadLog(IDirect3DDevice9* device)
{
    // The log already holds the text of the earlier loads, so its length now marks where this
    // load's lines begin.
    const size_t mark = g_Log.GetText().size();
    // A result of its own keeps this untimed load from overwriting the figures main prints.
    LoadResult ignored;
    LoadScene(device, ignored);
    const std::string text = g_Log.GetText().substr(mark);
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    if (lines == 0)
        return;
    printf("  the load logged %zu lines; the first:\n", lines);
    size_t start = 0;
    for (size_t shown = 0; shown < kLogLinesShown && start < text.size(); ++shown)
    {
        const size_t end = text.find('\n', start);
        printf("    %s\n", text.substr(start, end - start).c_str());
        // When the last line has no line end, substr above cuts the oversized length at the end of
        // the text, and start moves there to end the loop.
        start = end == std::string::npos ? text.size() : end + 1;
    }
}
} // namespace

int main()
{
    IDirect3DDevice9* device = TestDevice::Get().Device();
    if (!device)
    {
        printf("SceneLoadBench: no device: %s\n", TestDevice::Get().Error().c_str());
        return 1;
    }
    DeviceStateCache::Instance()->SetDefaultStates(device);

    const std::string bytes = MakePackBytes();
    if (bytes.empty())
    {
        printf("SceneLoadBench: the pack could not be serialized\n");
        return 1;
    }
    TempDirectory directory;
    const std::string path = directory.Write(kPackName, bytes);
    Storage::CDiskStorage disk;
    disk.SetRootDirectory(directory.Path());
    // The storage singleton is handed the address of a local, so each way out of main from here on
    // must call RemoveStorage first.
    Storage::CMainStorage::GetInstance().AddStorage(&disk, true);

    printf("SceneLoadBench: %d geometry objects, %d triangles, %d materials, vertex format "
           "0x%X, %.2f MB\n",
           kObjects, kObjects * kColumns * kRows * 2, kMaterials, kVertexFormat,
           bytes.size() / 1048576.0);
    // The parse opens the file by its full path, while the loads find it by kPackName through the
    // storage added above.
    const double parseMs = BestOf([&path] { return ReadAndParse(path); });
    if (parseMs < 0)
    {
        printf("SceneLoadBench: the pack did not read back\n");
        Storage::CMainStorage::GetInstance().RemoveStorage(&disk);
        return 1;
    }
    LoadResult loaded;
    LoadStages stages;
    const double loadMs = BestLoad(device, loaded, stages);
    PrintLoadLog(device);
    Storage::CMainStorage::GetInstance().RemoveStorage(&disk);

    // A parse of 40 ms and a load of 100 ms give 2.50, which passes; exactly 3.00 would miss, as
    // the comparison is strict.
    const double ratio = loadMs / parseMs;
    printf("  protobuf (read the file, ParseFromString): best %.2f ms of %d runs\n", parseMs,
           kRuns);
    printf("  whole load (new Scene, Load, delete): best %.2f ms of %d runs\n", loadMs, kRuns);
    printf("  its steps, best of each: new Scene %.2f ms, PreloadSceneFile %.2f ms, Load of the "
           "parsed pack %.2f ms, delete %.2f ms\n",
           stages.make, stages.preload, stages.build, stages.destroy);
    printf("  objects in the scene after the load: %zu (render-queue parts: %zu)\n", loaded.objects,
           loaded.queueParts);
    // A load that built less than the pack held did not do the work the target is about.
    if (loaded.objects < static_cast<size_t>(kObjects))
    {
        printf("  ratio load/parse: %.2f; target: ratio < %.0f: no verdict, the scene holds "
               "fewer objects than the pack\n",
               ratio, kTargetRatio);
        return 0;
    }
    printf("  ratio load/parse: %.2f; target: ratio < %.0f: %s\n", ratio, kTargetRatio,
           ratio < kTargetRatio ? "PASS" : "MISS");
    // A missed target still exits with 0, as does a run without a verdict. The code 1 means the
    // figures could not be taken: no device, no pack, or a pack that did not read back.
    return 0;
}
