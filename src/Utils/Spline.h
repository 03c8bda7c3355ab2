// CSpline: a 3D path of Catmull-Rom segments through a list of points, addressed by the
// distance travelled from its start.
#pragma once

#include <d3dx9math.h>
#include <memory>
#include <vector>

class CSpline
{
public:
    struct TSplinePoint
    {
        // Path length from the start up to this point once built; the first keeps its own.
        float parameter = 0;
        D3DXVECTOR3 position{0, 0, 0};
    };

    struct TSplineSegment
    {
        static const int kSampleCount = 10;

        float start = 0;
        float end = 0;
        int sampleCount = kSampleCount;
        // The segment runs from P1 (t = 0) to P2 (t = 1).
        D3DXVECTOR3 P0{0, 0, 0}, P1{0, 0, 0}, P2{0, 0, 0}, P3{0, 0, 0};
        float length = 0;
        // Normalised path length at t = i / sampleCount; 0 first, 1 last.
        float arcTable[kSampleCount + 1] = {};
        D3DXVECTOR3 direction{0, 0, 0};

        // The position at the fraction u of the segment's length; also sets direction.
        D3DXVECTOR3 Evaluate(float u);
        D3DXVECTOR3 CurvePoint(float t) const;
    };

    // The user appends points and then marks the spline dirty.
    std::vector<TSplinePoint>& GetPoints() { return m_Points; }
    void SetDirty() { m_bDirty = true; }
    bool IsDirty() const { return m_bDirty; }

    // The path length, building first when dirty.
    float GetLength();
    const D3DXVECTOR3& GetDirection() const { return m_vDirection; }
    const std::vector<std::shared_ptr<TSplineSegment>>& GetSegments() const { return m_Segments; }

    void Build();
    // False, with position untouched, when no segment holds the distance.
    bool GetPoint(float distance, D3DXVECTOR3& position);
    // Appends the segment B to C with outer control points A and D; sets C's parameter.
    void AddSegment(const TSplinePoint& A, const TSplinePoint& B, TSplinePoint& C,
                    const TSplinePoint& D);
    void DrawDebug(const D3DXCOLOR& color);

private:
    TSplineSegment* FindSegment(float distance) const;
    // Evaluates the segment at the distance and takes over its direction.
    D3DXVECTOR3 EvaluateAt(TSplineSegment& segment, float distance);

    std::vector<TSplinePoint> m_Points;
    D3DXVECTOR3 m_vDirection{0, 0, 0};
    std::vector<std::shared_ptr<TSplineSegment>> m_Segments;
    bool m_bDirty = false;
};
