#pragma once

#include "ZylEngine/Base/RefCounted.h"

namespace ZylPhysics {

/// A world of the physics layer that meshes are placed into. Held by counted references;
/// weak back-pointers may be registered with its count.
class PhysicsScene : public virtual ZylEngine::Base::RefCounted {
public:
    PhysicsScene() = default;
    ~PhysicsScene() override = default;
};

} // namespace ZylPhysics
