#pragma once

#include <map>
#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylGraphics {

class Renderer;
class Texture;

/// Where a render stage draws. Preparing a target binds its colour target, depth buffer and
/// viewport on the renderer. A target can hold named children.
class RenderTarget : public ZylEngine::Base::RefCounted {
public:
    RenderTarget() = default;
    ~RenderTarget() override = default;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    virtual void prepareRenderTargets(Renderer& renderer) = 0;
    virtual Texture* getTarget() const = 0;
    virtual void onResize(int width, int height) = 0;
    virtual void resize(int width, int height) { onResize(width, height); }
    /// Sets the clear colour, prepares this target, then clears with the flags.
    virtual void clear(Renderer& renderer, const ZylEngine::Math::Color& color, int flags);
    virtual void present() {}
    virtual void addChild(const std::string& name, RenderTarget* child);
    virtual void removeChild(const std::string& name);
    /// Throws std::out_of_range for a name that is not present.
    virtual RenderTarget* getChild(const std::string& name) const;
    virtual int getChildCount(bool recursive);

protected:
    std::map<std::string, ZylEngine::Tools::RefPointer<RenderTarget>> mChildren;
};

} // namespace ZylGraphics
