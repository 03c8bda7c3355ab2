// The render-queue interfaces: a RenderQueueObject gives one RenderQueueObjectPart per drawable
// piece; the scene's queue prepares, orders (RenderQueueLess) and draws the parts.
#pragma once

#include <cstdint>
#include <vector>

class RenderQueueObjectPart
{
public:
    virtual void Draw() = 0;
    // Computes the key (and, once, the priority) for the coming sort.
    virtual void Prepare() = 0;

    int32_t priority = 0;
    float key = 0;

protected:
    // Parts are destroyed through their own type by the object that owns them.
    ~RenderQueueObjectPart() = default;
};

class RenderQueueObject
{
public:
    virtual int GetPartCount() = 0;
    virtual RenderQueueObjectPart* GetPart(uint32_t index) = 0;

protected:
    ~RenderQueueObject() = default;
};

typedef std::vector<RenderQueueObjectPart*> RenderQueue;

// Appends the object's parts in index order.
void AddToRenderQueue(RenderQueue& queue, RenderQueueObject& object);
// Removes the first occurrence of each of the object's parts, keeping the order of the rest.
void RemoveFromRenderQueue(RenderQueue& queue, RenderQueueObject& object);
// Lower priority first; equal priorities by key (false when either key is not a number).
bool RenderQueueLess(const RenderQueueObjectPart* a, const RenderQueueObjectPart* b);
// Prepares every part, sorts the queue in that order and draws it. The sorted order stays: next
// frame the sort starts from nearly sorted input.
void DrawRenderQueue(RenderQueue& queue);
