/*
 * Holds the settings for one kind of clutter and declares the call that adds it to a constructed
 * branch. The settings are public fields, so code can set them directly besides going through the
 * named-value overrides. addClutter takes the mesh buffer, the bounds and the random generator by
 * non-const reference, so a caller can pass the same three to successive calls.
 */
#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Math/Spline2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylTrees/TreeBranchDef.h"

namespace ZylTrees {

/// Copies of a mesh placed along the branches of a definition.
class TreeBranchDefClutter : public ZylEngine::Base::Object {
public:
    TreeBranchDefClutter();
    // A memberwise copy: material is a RefPointer, so the copy refers to the same material object,
    // while strings, numbers and flags become its own.
    TreeBranchDefClutter(const TreeBranchDefClutter& other) = default;
    TreeBranchDefClutter& operator=(const TreeBranchDefClutter& other) = default;
    ~TreeBranchDefClutter() override;

    static void* factory(const ZylEngine::Tools::ValueMap& values);

    std::string getClassName() const override { return "TreeBranchDefClutter"; }
    void readStream(const ZylEngine::Base::Stream& stream) override;
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;
    using ZylEngine::Base::Object::writeStream;
    /// The key-and-value form: entry count, then each key and its value.
    virtual void writeStream(ZylEngine::Base::Stream& stream);

    void addClutter(TreeMeshBuffer& buffer, ConstructedBranch& branch, float scale, int lod,
                    ZylEngine::Math::AABB& bounds, ZylEngine::Math::RandomGenerator& random);

    // The initialisers below are the starting values for a constructor that sets nothing else. The
    // defaulted copy constructor ignores them and takes the source's values.
    std::string name;
    std::string mesh;
    bool highlodonly = true;
    ZylEngine::Tools::RefPointer<ZylGraphics::Material> material;
    int count = 10;
    int countvar = 0;
    ZylEngine::Math::Spline2 frequencybyparent;
    float offset = 0.0f;
    float offsetvar = 0.0f;
    ZylEngine::Math::Vector3 offsetvector{0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
    ZylEngine::Math::Spline2 scalebyparent;
    ZylEngine::Math::Spline2 scalevarbyparent;
    bool orienttobranch = true;
    bool snaptobranch = false;
    ZylEngine::Math::Spline2 pitchbyparent;
    ZylEngine::Math::Spline2 pitchvarbyparent;
    ZylEngine::Math::Spline2 yawbyparent;
    ZylEngine::Math::Spline2 yawvarbyparent;
    ZylEngine::Math::Spline2 rollbyparent;
    ZylEngine::Math::Spline2 rollvarbyparent;
};

} // namespace ZylTrees
