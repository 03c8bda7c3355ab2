// The render-queue helpers: adding and removing an object's parts and the queue's order.
#include "Scene/RenderQueue.h"

#include <algorithm>

void AddToRenderQueue(RenderQueue& queue, RenderQueueObject& object)
{
    // The count is read again at each step: asking for a part may make it.
    for (int i = 0; i < object.GetPartCount(); ++i)
        queue.push_back(object.GetPart(static_cast<uint32_t>(i)));
}

void RemoveFromRenderQueue(RenderQueue& queue, RenderQueueObject& object)
{
    for (int i = 0; i < object.GetPartCount(); ++i)
    {
        auto found =
            std::find(queue.begin(), queue.end(), object.GetPart(static_cast<uint32_t>(i)));
        if (found != queue.end())
            queue.erase(found);
    }
}

bool RenderQueueLess(const RenderQueueObjectPart* a, const RenderQueueObjectPart* b)
{
    if (a->priority != b->priority)
        return a->priority < b->priority;
    return a->key < b->key;
}

void DrawRenderQueue(RenderQueue& queue)
{
    for (RenderQueueObjectPart* part : queue)
        part->Prepare();
    std::sort(queue.begin(), queue.end(), RenderQueueLess);
    for (RenderQueueObjectPart* part : queue)
        part->Draw();
}
