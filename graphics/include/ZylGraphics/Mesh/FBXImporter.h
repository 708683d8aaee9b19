#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylGraphics/Mesh/FBXWeld.h"

namespace ofbx {
class IScene;
class Object;
class IElement;
class IElementProperty;
} // namespace ofbx

namespace ZylGraphics {

class Mesh;

/// Turns the geometry of an FBX file into a mesh of one level (52-byte vertices: position,
/// normal, texture coordinate, colour) and dumps the file's object tree to the log. Skins,
/// bones, materials and animations in the file are not imported.
class FBXImporter : public ZylEngine::Base::RefCounted {
public:
    FBXImporter();
    explicit FBXImporter(const std::string& path);
    ~FBXImporter() override;
    FBXImporter(const FBXImporter&) = delete;
    FBXImporter& operator=(const FBXImporter&) = delete;

    /// Throws when the file cannot be opened (the scene held before stays); bytes that are not
    /// an FBX file leave no scene.
    void loadFBX(const std::string& path);
    /// Parses bytes already in memory, as loadFBX does with a file's.
    void loadFBXBytes(const uint8_t* data, size_t size);
    /// −1 when no scene is loaded.
    int getMeshCount() const;
    /// A new mesh from the scene's mesh at the index, or null; transform receives the
    /// geometry's global transform. The name is not written.
    Mesh* extractMesh(int index, std::string& name, ZylEngine::Math::Matrix& transform);
    void log(bool elements, bool properties);

private:
    void calculateIndexBuffer(int meshIndex, std::vector<int>& unique, std::vector<int>& indices);
    void logObject(const ofbx::Object* object, const std::string& indent, bool elements, bool properties,
                   std::vector<const ofbx::Object*>& path);
    void logElementProperties(const ofbx::IElement* element, const std::string& indent);
    void logProperty(const ofbx::IElementProperty* property, const std::string& indent);

    ofbx::IScene* mScene = nullptr;
};

} // namespace ZylGraphics
