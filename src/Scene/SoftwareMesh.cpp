// SoftwareMesh: positions and normals of one mesh frame.
#include "Scene/SoftwareMesh.h"

SoftwareMesh::SoftwareMesh(const ScenePack::Mesh&) {}
