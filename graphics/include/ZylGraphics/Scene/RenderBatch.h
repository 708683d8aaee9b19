#pragma once

#include <utility>
#include <vector>

namespace ZylGraphics {

class Camera;
class Renderable;
class Renderer;

/// The renderables one stage found visible for one camera, filed by their render flags into
/// lights, opaque, translucent and background lists, sorted by distance and drawn in that
/// order. The batch holds plain pointers for the frame; the scene keeps them alive.
class RenderBatch {
public:
    using EntryList = std::vector<Renderable*>;

    RenderBatch();
    RenderBatch(const RenderBatch& other) = default;
    RenderBatch& operator=(const RenderBatch& other) = default;

    /// Empties the lists, keeping their room.
    void begin();
    /// "geometry" goes to the translucent list when flagged "translucent" or drawn with a
    /// render opacity below 1, else to the opaque list; "light" goes to the light list.
    void attach(Renderable* renderable);
    void attachBackground(Renderable* renderable);

    EntryList& getLights() { return mLights; }
    const EntryList& getOpaque() const { return mOpaque; }
    const EntryList& getTranslucent() const { return mTranslucent; }
    const EntryList& getBackground() const { return mBackground; }

    /// Opaque entries front to back, translucent ones back to front, from the camera's eye.
    void sortEntries(Camera& camera);
    /// Sorts, then adds the visible lights to the renderer's light list.
    void renderLights(Renderer& renderer, Camera& camera);
    /// Background, lights, then the opaque and translucent lists as asked, choosing the
    /// lights per entry or once for the camera.
    void render(Renderer& renderer, Camera& camera, bool opaque, bool translucent, bool perObjectLights);

protected:
    void renderList(Renderer& renderer, Camera& camera, EntryList& list);
    void renderListSortLights(Renderer& renderer, Camera& camera, EntryList& list);
    void renderLightList(Renderer& renderer, Camera& camera, EntryList& list);
    void sortLights(Renderer& renderer, Camera& camera, Renderable* renderable);
    void processEntry(Renderer& renderer, Camera& camera, Renderable* renderable);

private:
    void reserve();
    void sortList(Camera& camera, EntryList& list, bool backToFront);

    EntryList mLights;
    EntryList mOpaque;
    EntryList mTranslucent;
    EntryList mBackground;
    std::vector<std::pair<float, Renderable*>> mSortKeys;
};

} // namespace ZylGraphics
