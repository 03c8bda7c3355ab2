// FarObject: a render-queue entry that draws one geometry object as if it lay on the far plane,
// without depth test and before everything else of its queue (the sky seen in the water).
#pragma once

#include "Scene/RenderQueue.h"

#include <cstdint>

class GeomObject;

class FarObject : public RenderQueueObject, public RenderQueueObjectPart
{
public:
    // The depth every vertex gets: just short of the far plane.
    static constexpr float kDepth = 0.99999899f;
    // Ahead of the opaque objects (100000 and up).
    static constexpr int32_t kPriority = 99000;

    FarObject(GeomObject* object, int32_t priorityBias, bool disableClipPlanes);
    virtual ~FarObject() = default;

    // RenderQueueObject: the object is its own single part.
    int GetPartCount() override { return 1; }
    RenderQueueObjectPart* GetPart(uint32_t) override { return this; }
    // RenderQueueObjectPart
    void Draw() override;
    void Prepare() override;

    GeomObject* GetObject() const { return m_pObject; }

private:
    GeomObject* m_pObject;
    int32_t m_PriorityBias;
    bool m_bDisableClipPlanes;
};
