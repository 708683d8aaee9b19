/*
 * Defines the mesh base's constructor and destructor, both defaulted.
 */
#include "ZylPhysics/PhysicsMesh.h"

namespace ZylPhysics {

PhysicsMesh::PhysicsMesh() = default;
PhysicsMesh::~PhysicsMesh() = default;

} // namespace ZylPhysics
