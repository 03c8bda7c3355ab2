// Vector and matrix arithmetic for building scene packs.
#include "Math3D.h"

#include <cmath>

namespace scenepack
{
namespace
{
constexpr float kPi = 3.14159265358979f;

// axis is 0, 1 or 2 for x, y or z, and a and b are the next two axes in cyclic order, which keeps
// the turn right-handed for each of them. For z, a is x and b is y, so 90 degrees takes (1, 0, 0)
// to (0, 1, 0).
Mat4 Rotation(int axis, float degrees)
{
    // Rows are the images of the local axes; the two axes other than the rotation axis turn.
    const float c = std::cos(Radians(degrees));
    const float s = std::sin(Radians(degrees));
    const int a = (axis + 1) % 3;
    const int b = (axis + 2) % 3;
    Mat4 m = Identity();
    m[a * 4 + a] = c;
    m[a * 4 + b] = s;
    m[b * 4 + a] = -s;
    m[b * 4 + b] = c;
    return m;
}

// The determinant of the 3x3 matrix left after removing row and col. r and c list what remains:
// removing row 1 gives r = {0, 2, 3}.
float Minor3(const Mat4& m, int row, int col)
{
    int r[3];
    int c[3];
    for (int i = 0, ri = 0, ci = 0; i < 4; ++i)
    {
        if (i != row)
        {
            r[ri++] = i;
        }
        if (i != col)
        {
            c[ci++] = i;
        }
    }
    auto at = [&](int i, int j) { return m[r[i] * 4 + c[j]]; };
    return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
           at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
           at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}
} // namespace

Vec3 Add(const Vec3& a, const Vec3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

Vec3 Subtract(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec3 Scale(const Vec3& a, float factor)
{
    return {a[0] * factor, a[1] * factor, a[2] * factor};
}

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float Dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float Length(const Vec3& a)
{
    return std::sqrt(Dot(a, a));
}

Vec3 Normalize(const Vec3& a)
{
    const float length = Length(a);
    // A zero vector has no direction and is returned unchanged, which avoids dividing by 0.
    return length > 0 ? Scale(a, 1 / length) : a;
}

Mat4 Identity()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Mat4 Multiply(const Mat4& a, const Mat4& b)
{
    Mat4 m{};
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            for (int k = 0; k < 4; ++k)
            {
                m[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
            }
        }
    }
    return m;
}

Vec3 TransformPoint(const Vec3& p, const Mat4& m)
{
    Vec3 result;
    float w = m[15];
    for (int j = 0; j < 3; ++j)
    {
        result[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
    }
    w += p[0] * m[3] + p[1] * m[7] + p[2] * m[11];
    // For an affine matrix w is 1 and the division is skipped; a projection needs it. A point with
    // w = 0 is returned undivided.
    return w != 0 && w != 1 ? Scale(result, 1 / w) : result;
}

// Divides the transposed cofactors by the determinant, which is expanded along row 0.
Mat4 Inverse(const Mat4& m)
{
    Mat4 inverse{};
    float determinant = 0;
    for (int j = 0; j < 4; ++j)
    {
        determinant += ((j % 2) ? -1.0f : 1.0f) * m[j] * Minor3(m, 0, j);
    }
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            const float sign = ((i + j) % 2) ? -1.0f : 1.0f;
            // The cofactor of (i, j) is stored at (j, i); that swap is the transposition.
            inverse[j * 4 + i] = sign * Minor3(m, i, j) / determinant;
        }
    }
    return inverse;
}

Mat4 ComposeTransform(const Vec3& position, const Vec3& rotationDegrees, const Vec3& scale)
{
    Mat4 m = Identity();
    m[0] = scale[0];
    m[5] = scale[1];
    m[10] = scale[2];
    // Each factor multiplied on the right applies later, so scaling stays first and the rotations
    // follow as x, y, z.
    for (int axis = 0; axis < 3; ++axis)
    {
        m = Multiply(m, Rotation(axis, rotationDegrees[axis]));
    }
    // Written after the products, so the position is neither scaled nor turned. With x scale 2, 90
    // degrees about z and position (5, 0, 0), the point (1, 0, 0) goes to (2, 0, 0), (0, 2, 0) and
    // finally (5, 2, 0).
    m[12] = position[0];
    m[13] = position[1];
    m[14] = position[2];
    return m;
}

bool LookAt(const Vec3& position, const Vec3& target, const Vec3& up, Mat4* result)
{
    const Vec3 forward = Subtract(target, position);
    const Vec3 right = Cross(forward, up);
    // The length of right is the product of the other two lengths and the sine of the angle
    // between them, so the limit doesn't depend on distance. A zero forward needs its own test:
    // both sides of the second comparison would be 0, and 0 < 0 is false.
    if (Length(forward) == 0 || Length(right) < 1e-6f * Length(forward) * Length(up))
    {
        return false;
    }
    const Vec3 x = Normalize(right);
    const Vec3 z = Normalize(Scale(forward, -1));
    // z and x are perpendicular unit vectors, so y needs no normalizing. From (0, 0, 5) towards
    // the origin with up (0, 1, 0), the rows come out as the plain x, y and z axes.
    const Vec3 y = Cross(z, x);
    *result = {x[0], x[1], x[2], 0, y[0],        y[1],        y[2],        0,
               z[0], z[1], z[2], 0, position[0], position[1], position[2], 1};
    return true;
}

Mat4 Perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane)
{
    const float yScale = 1 / std::tan(Radians(fovYDegrees) / 2);
    const float depth = farPlane / (farPlane - nearPlane);
    // Starts from zeros, not the identity, because value 15 must be 0 for w to equal the depth z.
    // With planes 1 and 10, z = 1 maps to 0 and z = 10 to 10 / 10 = 1.
    Mat4 m{};
    m[0] = yScale / aspect;
    m[5] = yScale;
    m[10] = depth;
    m[11] = 1;
    m[14] = -nearPlane * depth;
    return m;
}

Mat4 Orthographic(float width, float height, float nearPlane, float farPlane)
{
    Mat4 m = Identity();
    m[0] = 2 / width;
    m[5] = 2 / height;
    m[10] = 1 / (farPlane - nearPlane);
    // Moves the near plane to depth 0: with planes 1 and 11 the scale is 0.1 and this is -0.1, so
    // z = 1 gives 0 and z = 11 gives 1.
    m[14] = nearPlane / (nearPlane - farPlane);
    return m;
}

float Radians(float degrees)
{
    return degrees * kPi / 180;
}

float Degrees(float radians)
{
    return radians * 180 / kPi;
}

} // namespace scenepack
