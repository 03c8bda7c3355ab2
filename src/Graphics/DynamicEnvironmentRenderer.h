// CDynamicEnvironmentRenderer: what draws the scene into a dynamic environment map. The map
// calls it once for each view it renders, with that view's transforms and target already set.
#pragma once

class CDynamicEnvironmentRenderer
{
public:
    virtual ~CDynamicEnvironmentRenderer() = default;
    virtual void RenderDynamicEnvironment() = 0;
};
