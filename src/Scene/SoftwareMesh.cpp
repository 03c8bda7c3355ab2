// SoftwareMesh: positions and normals of one mesh frame.
#include "Scene/SoftwareMesh.h"

#include "ScenePack/Scene.pb.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cstring>

namespace
{
// The constructor copies this many bytes straight over a Vertex, so the struct has to stay two
// packed vectors of three floats; a field added to it stops the build here.
constexpr size_t kRecordBytes = sizeof(SoftwareMesh::Vertex);
static_assert(kRecordBytes == 24, "a record is a position and a normal");
} // namespace

// A frame with fewer bytes than its count asks for keeps the whole vertices it carries.
SoftwareMesh::SoftwareMesh(const ScenePack::Mesh& message)
{
    const int32_t declared = message.numvertices();
    if (declared <= 0)
        return;
    const std::string& bytes = message.vertices();
    const size_t stride = D3DXGetFVFVertexSize(static_cast<DWORD>(message.vertexformat()));
    // Besides guarding the copy of 24 bytes per vertex, this keeps a stride of 0 from reaching the
    // division below.
    if (stride < kRecordBytes)
    {
        g_Log.Error("a mesh frame of material \"%s\" has the vertex format 0x%X of %u "
                    "bytes, too small for a position and a normal; it is left empty\n",
                    message.materialname().c_str(), static_cast<unsigned>(message.vertexformat()),
                    static_cast<unsigned>(stride));
        return;
    }
    // Integer division drops a vertex cut off at the end: 100 bytes at a stride of 32 give 3 whole
    // vertices, so a declared count of 10 becomes 3.
    const size_t present = bytes.size() / stride;
    const size_t count = std::min(size_t(declared), present);
    if (count < size_t(declared))
        g_Log.Error("a mesh frame of material \"%s\" has %u bytes of vertices for %d "
                    "vertices of %u bytes; %u vertices kept\n",
                    message.materialname().c_str(), static_cast<unsigned>(bytes.size()), declared,
                    static_cast<unsigned>(stride), static_cast<unsigned>(count));
    vertices.resize(count);
    // Source vertices lie a full stride apart, and only the first 24 bytes of each are taken.
    for (size_t j = 0; j < count; ++j)
        std::memcpy(&vertices[j], bytes.data() + j * stride, kRecordBytes);
}
