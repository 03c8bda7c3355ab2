// CPath and BezierPath: the route a unit walks and the shape of a named custom path -- a curve
// of Bezier segments resampled into an arc-length spline, a polyline, a straight line or an arc
// -- and the point and direction at a distance along it.
#pragma once

#include "Utils/Spline.h"

#include <d3dx9math.h>

#include <vector>

class CDebugInfo;
class WalkSurface;
struct WalkNode;

// A chain of cubic Bezier segments through control points, each new segment taking over from
// the middle of the one before, sampled at equal arc lengths into a spline.
class BezierPath
{
public:
    struct Segment
    {
        float start = 0.0f;
        float end = 0.0f;
        D3DXVECTOR3 p[4] = {};
    };

    // Chords that measure one segment; spline samples per segment.
    static const int kCurveSteps = 20;
    static const int kSamplesPerSegment = 3;

    void AddPoint(const D3DXVECTOR3& point);
    void Clear();
    // The spline's arc length, resampling and building first when needed.
    float GetLength();
    // False, with out and the direction untouched, when no spline segment holds the distance.
    bool GetPointAtDistance(float distance, D3DXVECTOR3* out);
    void Resample();
    static D3DXVECTOR3 Evaluate(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2,
                                const D3DXVECTOR3& p3, float t);
    static float SegmentLength(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2,
                               const D3DXVECTOR3& p3);

    std::vector<D3DXVECTOR3> m_ControlPoints;
    std::vector<Segment> m_Segments;
    // The end distance of the last segment.
    float m_Length = 0.0f;
    CSpline m_Spline;
    bool m_Resampled = false;
    D3DXVECTOR3 m_Direction{0.0f, 0.0f, 0.0f};

private:
    const Segment* SegmentAt(float distance) const;
};

class CPath
{
public:
    enum Kind
    {
        kNone = 0,
        kCurve = 1,
        kPolyline = 2,
        kLine = 3,
        kArc = 4,
    };

    // Arc senses: the angle decreasing (clockwise seen from above) or increasing.
    static const int kClockwise = 1;
    static const int kCounterClockwise = 2;

    struct Sample
    {
        float distance = 0.0f;
        D3DXVECTOR3 point{0.0f, 0.0f, 0.0f};
    };

    CPath();
    CPath(const CPath& other) = default;
    CPath& operator=(const CPath& other) = default;
    ~CPath();

    // Kind none and every list emptied.
    void Clear();
    // The point at the distance, with the direction of travel there kept. A looping path wraps
    // a distance past its length and writes it back. False at or past the end.
    bool GetPositionAtDistance(float* distance, D3DXVECTOR3* out);
    float GetLength();

    // A polyline through two or three points, a curve through more.
    bool BuildCustomPath(const std::vector<D3DXVECTOR3>& points);
    // A route over the walk surface from a position to the node under a target.
    bool BuildPath(const D3DXVECTOR3& from, const D3DXVECTOR3& to);
    bool BuildLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to);
    // A curve from the start round the centre to the end, turning the shorter way.
    bool BuildRoundPath(const D3DXVECTOR3& start, const D3DXVECTOR3& centre,
                        const D3DXVECTOR3& end);
    // A polyline through the points, its distances measured in 3D; the loop flag is kept.
    void SetPolyline(const std::vector<D3DXVECTOR3>& points);

    void DrawDebug(CDebugInfo* overlay);
    void DrawMarker(CDebugInfo* overlay, const D3DXVECTOR3& point, D3DCOLOR colour, float size);

    // Not owned.
    WalkSurface* m_pSurface = nullptr;
    std::vector<WalkNode*> m_NodePath;
    BezierPath m_Curve;
    std::vector<Sample> m_Samples;
    D3DXVECTOR3 m_LineEnd{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_LineStart{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_Position{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_Direction{0.0f, 0.0f, 0.0f};
    int m_Kind = kNone;
    D3DXVECTOR3 m_ArcCentre{0.0f, 0.0f, 0.0f};
    float m_ArcRadius = 0.0f;
    float m_ArcStartAngle = 0.0f;
    float m_ArcSpan = 0.0f;
    int m_ArcSense = kClockwise;
    // Lines and arcs take their heights from the walk surface.
    bool m_UseSurface = true;
    bool m_Loop = false;
    // BuildPath asks the search for a smoothed route.
    bool m_Smooth = true;

private:
    bool GetCurvePosition(float distance, D3DXVECTOR3* out);
    bool GetPolylinePosition(float distance, D3DXVECTOR3* out);
    bool GetLinePosition(float distance, D3DXVECTOR3* out);
    bool GetArcPosition(float distance, D3DXVECTOR3* out);
    void DrawArc(CDebugInfo* overlay);
};
