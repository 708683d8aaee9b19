/*
 * Clears a target after binding it through prepareRenderTargets, and keeps named child targets.
 */
#include "ZylGraphics/Render/RenderTarget.h"

#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

void RenderTarget::clear(Renderer& renderer, const ZylEngine::Math::Color& color, int flags)
{
    renderer.setClearColor(color);
    // Without this binding the clear would hit whatever target was set before.
    prepareRenderTargets(renderer);
    renderer.clear(flags);
}

void RenderTarget::addChild(const std::string& name, RenderTarget* child)
{
    mChildren[name] = child;
}

void RenderTarget::removeChild(const std::string& name)
{
    mChildren.erase(name);
}

RenderTarget* RenderTarget::getChild(const std::string& name) const
{
    // An unknown name makes at throw instead of returning null.
    return mChildren.at(name).get();
}

int RenderTarget::getChildCount(bool recursive)
{
    int count = int(mChildren.size());
    if (recursive) {
        for (auto& [name, child] : mChildren) {
            // A null child is still counted by size but has no subtree to add.
            if (child)
                count += child->getChildCount(true);
        }
    }
    return count;
}

} // namespace ZylGraphics
