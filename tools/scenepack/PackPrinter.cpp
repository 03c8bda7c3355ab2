// Printing a pack. Objects are listed under their parents, each kind in pack order; objects
// whose parent is not in the pack are listed at the top level, and any left over (a pack that
// links objects in a loop) at the end.
#include "PackPrinter.h"

#include "Math3D.h"
#include "MeshReader.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace scenepack
{
namespace
{
// Writes a scene message to a stream as indented text, one section after another. The tree printer
// puts geometry, lights and cameras into one list, links children to parents by name, then walks
// down from the objects that have no parent in the pack and finally picks up what the walk did not
// reach. The other sections are plain functions that go through the message in its own order and
// share the helpers for numbers, names and colors. List entries point into the scene, so it must
// stay alive and unchanged while it is printed.
struct ObjectEntry
{
    const char* kind;
    const ScenePack::ObjectProperties* properties;
    const ScenePack::GeomObject* geometry; // null for lights and cameras
};

// Six significant digits hide float noise: 0.1f widened to double still prints as 0.1. Anything
// closer to zero than 5e-7 becomes a plain 0, which also keeps "-0" and values such as 1e-17 out
// of the text.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", std::fabs(value) < 5e-7 ? 0.0 : value);
    return text;
}

std::string Quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

std::string ColorText(const ScenePack::Color& c)
{
    return Number(c.r()) + " " + Number(c.g()) + " " + Number(c.b()) + " " + Number(c.a());
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", value);
    return text;
}

// The separator depends on the text so far, not on an index. This works even for an empty first
// name, because its two quotes already make the text non-empty. An empty list gives an empty
// string.
std::string QuotedList(const google::protobuf::RepeatedPtrField<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
    {
        text += (text.empty() ? "" : ", ") + Quoted(name);
    }
    return text;
}

// Looks at the first mesh frame only. The frame count must be tested first, since meshframe(0)
// needs an existing frame.
bool HasMeshes(const ScenePack::GeomObject& object)
{
    return object.meshframe_size() > 0 && object.meshframe(0).mesh_size() > 0;
}

class TreePrinter
{
public:
    // Positions in m_entries identify objects in the other containers, so the list must be
    // complete before names and children are linked.
    TreePrinter(const ScenePack::Scene& scene, std::ostream& out) : m_out(out)
    {
        for (const ScenePack::GeomObject& object : scene.geomobject())
        {
            m_entries.push_back({"geometry", &object.object(), &object});
        }
        for (const ScenePack::Light& light : scene.light())
        {
            m_entries.push_back({"light", &light.object(), nullptr});
        }
        for (const ScenePack::Camera& camera : scene.camera())
        {
            m_entries.push_back({"camera", &camera.object(), nullptr});
        }
        // A name given twice links children to the light of that name first, then to the
        // geometry object, as the renderer does.
        for (const char* kind : {"light", "geometry", "camera"})
        {
            for (size_t i = 0; i < m_entries.size(); ++i)
            {
                // The string conversion makes this compare characters; two const char pointers
                // would compare addresses.
                if (m_entries[i].kind == std::string(kind))
                {
                    // emplace keeps the first entry for a name. With a geometry object "A" at 0
                    // and a light "A" at 3, the light pass comes first and the map holds 3.
                    m_byName.emplace(m_entries[i].properties->name(), i);
                }
            }
        }
        m_children.resize(m_entries.size());
        for (size_t i = 0; i < m_entries.size(); ++i)
        {
            // Linking needs a pass of its own because a parent may come later in the list than its
            // child. The test also guarantees that at() below finds the name.
            if (HasParentInPack(i))
            {
                m_children[m_byName.at(m_entries[i].properties->parentname())].push_back(i);
            }
        }
    }

    // Usable once per printer: m_printed is not cleared, so a second call would write only the
    // heading.
    void Print()
    {
        m_out << "objects:\n";
        for (size_t i = 0; i < m_entries.size(); ++i)
        {
            if (!HasParentInPack(i))
            {
                PrintSubtree(i, 1);
            }
        }
        for (size_t i = 0; i < m_entries.size(); ++i)
        {
            // What is left has a parent chain that never reaches a top-level object. If A and B
            // name each other as parent, A is printed here with B nested under it, and B is then
            // skipped.
            if (m_printed.count(i) == 0)
            {
                m_out << "  (in a parent loop)\n";
                PrintSubtree(i, 2);
            }
        }
    }

private:
    bool HasParentInPack(size_t i) const
    {
        const std::string& parent = m_entries[i].properties->parentname();
        return !parent.empty() && m_byName.count(parent) != 0;
    }

    void PrintSubtree(size_t i, int depth)
    {
        // Marking the object before going to its children ends the recursion when a loop leads
        // back to it.
        if (!m_printed.insert(i).second)
        {
            return;
        }
        PrintObject(m_entries[i], depth);
        for (size_t child : m_children[i])
        {
            PrintSubtree(child, depth + 1);
        }
    }

    void PrintObject(const ObjectEntry& entry, int depth)
    {
        const ScenePack::ObjectProperties& p = *entry.properties;
        const std::string indent(2 * depth, ' ');
        m_out << indent << entry.kind << " " << Quoted(p.name()) << ", parent "
              << ParentText(p.parentname()) << ", keys " << p.matrixframe_size();
        // One time being set is enough to print both; the other then shows its default from the
        // message definition.
        if (p.has_animtimestart() || p.has_animtimeend())
        {
            m_out << ", anim " << p.animtimestart() << "-" << p.animtimeend() << " ms";
        }
        if (entry.geometry && entry.geometry->meshframe_size() > 1)
        {
            m_out << ", mesh frames " << entry.geometry->meshframe_size();
        }
        // The renderer hides such objects and culls with them.
        if (entry.geometry && HasMeshes(*entry.geometry) &&
            p.name().find("Occluder") != std::string::npos)
        {
            m_out << ", occluder";
        }
        m_out << "\n";
        if (p.has_metadata())
        {
            m_out << indent << "  properties " << p.metadata() << "\n";
        }
        // Only the first frame's meshes are listed; further frames show up just as the count
        // printed above.
        if (entry.geometry && entry.geometry->meshframe_size() > 0)
        {
            PrintMeshes(entry.geometry->meshframe(0), indent + "  ");
        }
    }

    std::string ParentText(const std::string& parent) const
    {
        if (parent.empty())
        {
            return "(root)";
        }
        return Quoted(parent) + (m_byName.count(parent) ? "" : " (not in pack)");
    }

    void PrintMeshes(const ScenePack::MeshFrame& frame, const std::string& indent)
    {
        for (const ScenePack::Mesh& mesh : frame.mesh())
        {
            const std::string name = MeshName(mesh);
            // Three indices make a face, so 36 indices print as 12 faces. A material name that is
            // set but empty prints as "", which differs from "(none)" for one that is not set.
            m_out << indent << "mesh" << (name.empty() ? "" : " " + Quoted(name)) << ": vertices "
                  << mesh.numvertices() << ", faces " << mesh.numindices() / 3 << ", format "
                  << Hex(static_cast<uint32_t>(mesh.vertexformat())) << ", material "
                  << (mesh.has_materialname() ? Quoted(mesh.materialname()) : "(none)");
            if (mesh.bone_size() > 0)
            {
                m_out << ", bones " << mesh.bone_size();
            }
            m_out << "\n";
        }
    }

    std::ostream& m_out;
    std::vector<ObjectEntry> m_entries;
    // Name to position in m_entries. Objects that lose out on a shared name are still printed, but
    // no children are linked to them.
    std::map<std::string, size_t> m_byName;
    // Parallel to m_entries: the children of entry i, in list order.
    std::vector<std::vector<size_t>> m_children;
    std::set<size_t> m_printed;
};

void PrintMaterials(const ScenePack::Scene& scene, std::ostream& out)
{
    out << "materials:\n";
    for (const ScenePack::Material& m : scene.material())
    {
        out << "  " << Quoted(m.name()) << ": diffuse " << ColorText(m.diffuse()) << ", ambient "
            << ColorText(m.ambient()) << ", specular " << ColorText(m.specular()) << ", emissive "
            << ColorText(m.emissive()) << ", power " << Number(m.power())
            << (m.twosided() ? ", two-sided" : "");
        // Tested by presence, so an explicit 0 is printed and differs from no value.
        if (m.has_alpharef())
        {
            out << ", alpha ref " << m.alpharef();
        }
        out << "\n";
        if (m.has_metadata())
        {
            out << "    metadata " << m.metadata() << "\n";
        }
        for (const ScenePack::TextureMap& map : m.texturemap())
        {
            // Protobuf adds the underscore to the accessor because typename is a C++ keyword.
            out << "    map " << map.typename_() << ": " << QuotedList(map.texture())
                << ", channel " << map.texcoordchannel() << ", address modes " << map.addressmodes()
                << "\n";
        }
    }
}

void PrintTextures(const ScenePack::Scene& scene, std::ostream& out)
{
    out << "textures:\n";
    for (const ScenePack::TextureImage& image : scene.textureimage())
    {
        out << "  " << Quoted(image.name()) << ": " << image.data().size() << " bytes\n";
    }
}

std::string LightDetails(const ScenePack::Light& light)
{
    if (light.type() == ScenePack::Light::DIRECTIONAL)
    {
        return "directional";
    }
    // Every type other than directional and spot is printed as a point light.
    std::string text = light.type() == ScenePack::Light::SPOT ? "spot" : "point";
    text += ", range " + Number(light.range()) + ", attenuation " + Number(light.attenconst()) +
            " " + Number(light.attenlinear()) + " " + Number(light.attenquad());
    if (light.type() == ScenePack::Light::SPOT)
    {
        text += ", falloff " + Number(light.falloff()) + ", cone " +
                Number(Degrees(light.theta())) + "-" + Number(Degrees(light.phi())) + " deg";
    }
    return text;
}

void PrintLights(const ScenePack::Scene& scene, std::ostream& out)
{
    out << "lights:\n";
    for (const ScenePack::Light& light : scene.light())
    {
        out << "  " << Quoted(light.object().name()) << ": " << LightDetails(light) << ", diffuse "
            << ColorText(light.diffuse()) << ", specular " << ColorText(light.specular())
            << ", ambient " << ColorText(light.ambient()) << "\n";
        if (light.excludedobject_size() > 0)
        {
            out << "    excludes " << QuotedList(light.excludedobject()) << "\n";
        }
    }
}

// The projection read back the way the renderer's camera reads it.
std::string ProjectionText(const ScenePack::Matrix& matrix)
{
    // Guards the element access below. A camera without a matrix ends here with "projection with 0
    // values".
    if (matrix.values_size() < 16)
    {
        return "projection with " + std::to_string(matrix.values_size()) + " values";
    }
    // One-based row and column over row-major values: p(4, 3) reads element 14.
    auto p = [&](int row, int col) { return double(matrix.values((row - 1) * 4 + col - 1)); };
    // A positive last element marks an orthographic matrix. With p(3, 3) = 0.01 and p(4, 3) =
    // -0.01, near is 1 and far is 100 + 1 = 101.
    if (p(4, 4) > 0)
    {
        const double nearPlane = -p(4, 3) / p(3, 3);
        return "orthographic " + Number(2 / p(1, 1)) + " x " + Number(2 / p(2, 2)) + ", near " +
               Number(nearPlane) + ", far " + Number(1 / p(3, 3) + nearPlane);
    }
    // Solves the depth terms for the planes. With p(3, 3) = 1.01 and p(4, 3) = -1.01, far is -1.01
    // / -0.01 = 101 and near is 101 - 100 = 1. A p(2, 2) of 1 gives a field of view of 90 degrees.
    const double farPlane = p(4, 3) / (1 - p(3, 3));
    return "perspective, fov " + Number(Degrees(float(2 * std::atan(1 / p(2, 2))))) +
           " deg, aspect " + Number(p(2, 2) / p(1, 1)) + ", near " +
           Number(farPlane - farPlane / p(3, 3)) + ", far " + Number(farPlane);
}

void PrintCameras(const ScenePack::Scene& scene, std::ostream& out)
{
    out << "cameras:\n";
    for (const ScenePack::Camera& camera : scene.camera())
    {
        out << "  " << Quoted(camera.object().name()) << ": "
            << ProjectionText(camera.projectionmatrix()) << "\n";
    }
}

void PrintEnvironment(const ScenePack::Scene& scene, std::ostream& out)
{
    // Without an environment even the heading is left out, unlike the sections above, which print
    // theirs when empty.
    if (!scene.has_environment())
    {
        return;
    }
    const ScenePack::Environment& environment = scene.environment();
    out << "environment: ambient "
        << (environment.has_ambient() ? ColorText(environment.ambient()) : "(none)");
    if (environment.ambientexcludedobject_size() > 0)
    {
        out << ", excluded " << QuotedList(environment.ambientexcludedobject());
    }
    out << "\n";
}
} // namespace

void PrintPack(const ScenePack::Scene& scene, std::ostream& out)
{
    TreePrinter(scene, out).Print();
    PrintMaterials(scene, out);
    PrintTextures(scene, out);
    PrintLights(scene, out);
    PrintCameras(scene, out);
    PrintEnvironment(scene, out);
    if (scene.has_metadata())
    {
        out << "metadata: " << scene.metadata() << "\n";
    }
}

} // namespace scenepack
