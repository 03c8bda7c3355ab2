// Vectors and 4x4 matrices in the renderer's convention: row-major, row vectors (a point p is
// transformed as p x M, translation in values 12-14), so A x B applies A first.
#pragma once

#include <array>

namespace scenepack
{

using Vec3 = std::array<float, 3>;
using Mat4 = std::array<float, 16>;

Vec3 Add(const Vec3& a, const Vec3& b);
Vec3 Subtract(const Vec3& a, const Vec3& b);
Vec3 Scale(const Vec3& a, float factor);
Vec3 Cross(const Vec3& a, const Vec3& b);
float Dot(const Vec3& a, const Vec3& b);
float Length(const Vec3& a);
Vec3 Normalize(const Vec3& a);

Mat4 Identity();
Mat4 Multiply(const Mat4& a, const Mat4& b);
Vec3 TransformPoint(const Vec3& p, const Mat4& m);
Mat4 Inverse(const Mat4& m);

// Scaling, then rotation about x, y and z in that order (degrees, right-hand rule), then the
// translation.
Mat4 ComposeTransform(const Vec3& position, const Vec3& rotationDegrees, const Vec3& scale);

// The matrix of an object at position whose -z axis points at target and whose +y axis leans
// towards up: how the renderer's cameras look and its lights shine. It is a proper rotation
// (rows right, up, back): the renderer's view flips z, not the camera's matrix.
// Returns false when target is at position or up is parallel to the direction.
bool LookAt(const Vec3& position, const Vec3& target, const Vec3& up, Mat4* result);

// Left-handed projections in the Direct3D layout.
Mat4 Perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane);
Mat4 Orthographic(float width, float height, float nearPlane, float farPlane);

float Radians(float degrees);
float Degrees(float radians);

} // namespace scenepack
