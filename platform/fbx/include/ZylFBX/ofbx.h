#pragma once

// Our FBX kit: reads binary FBX files (versions 7100 to 7500) into an element tree and an
// object graph of models, geometry, materials, textures, deformers and animation objects.
// Every offset, count and inflated size is checked against the bytes given; unreadable bytes
// give no scene.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ofbx {

struct Vec2 {
    double x = 0, y = 0;
};
struct Vec3 {
    double x = 0, y = 0, z = 0;
};
struct Vec4 {
    double x = 0, y = 0, z = 0, w = 0;
};
/// 16 doubles; translation in 12, 13, 14 (a column-vector matrix stored by columns, which is
/// the row-vector matrix stored by rows).
struct Matrix {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

/// A byte range inside the scene's copy of the file; not terminated.
struct DataView {
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;

    size_t size() const { return size_t(end - begin); }
    bool operator==(const char* text) const;
    std::string toString() const { return std::string(reinterpret_cast<const char*>(begin), size()); }
    /// Copies at most max − 1 bytes and terminates them.
    void toString(char* out, size_t max) const;
};

class IElementProperty {
public:
    /// The FBX property type letter.
    enum Type : unsigned char {
        LONG = 'L',
        INTEGER = 'I',
        STRING = 'S',
        FLOAT = 'F',
        DOUBLE = 'D',
        ARRAY_DOUBLE = 'd',
        ARRAY_INT = 'i',
        ARRAY_LONG = 'l',
        ARRAY_FLOAT = 'f',
        ARRAY_BOOL = 'b',
        BOOL = 'C',
        SHORT = 'Y',
        BINARY = 'R',
    };
    virtual ~IElementProperty() = default;
    virtual Type getType() const = 0;
    virtual IElementProperty* getNext() const = 0;
    /// The raw bytes: a scalar's bytes, a string's or a binary's bytes, an array's decoded elements.
    virtual DataView getValue() const = 0;
    /// Elements of an array; 1 for a scalar, the byte count of a string.
    virtual int getCount() const = 0;
    virtual int32_t toInt() const = 0;
    virtual int64_t toLong() const = 0;
    virtual float toFloat() const = 0;
    virtual double toDouble() const = 0;
    /// Array elements (or the scalar) converted to double.
    virtual std::vector<double> toDoubles() const = 0;
};

class IElement {
public:
    virtual ~IElement() = default;
    virtual IElement* getFirstChild() const = 0;
    virtual IElement* getSibling() const = 0;
    virtual DataView getID() const = 0;
    virtual IElementProperty* getFirstProperty() const = 0;
};

class Geometry;

class Object {
public:
    enum class Type : int {
        ROOT = 0,
        GEOMETRY,
        MATERIAL,
        MESH,
        TEXTURE,
        LIMB_NODE,
        NULL_NODE,
        NODE_ATTRIBUTE,
        CLUSTER,
        SKIN,
        ANIMATION_STACK,
        ANIMATION_LAYER,
        ANIMATION_CURVE,
        ANIMATION_CURVE_NODE,
    };
    virtual ~Object() = default;
    virtual Type getType() const = 0;
    const IElement& element() const { return *mElement; }
    uint64_t id() const { return mID; }
    /// The name without its class suffix.
    const std::string& name() const { return mName; }
    /// The objects linked below this one, numbered from 0; null past the last.
    Object* resolveObjectLink(int index) const;
    /// The object this one is linked below, or null.
    Object* getParent() const { return mParent; }
    /// The local transform of a model from its properties; the identity for other objects.
    Matrix getLocalTransform() const;
    /// The local transforms of the model and its model ancestors.
    Matrix getGlobalTransform() const;

protected:
    Object(const IElement* element, uint64_t id, std::string name) : mElement(element), mID(id), mName(std::move(name)) {}

private:
    friend class Scene;
    const IElement* mElement;
    uint64_t mID;
    std::string mName;
    Object* mParent = nullptr;
    std::vector<Object*> mLinks;
};

/// Triangulated, unindexed geometry: one entry per triangle corner in every array.
class Geometry : public Object {
public:
    Type getType() const override { return Type::GEOMETRY; }
    int getVertexCount() const { return int(mPositions.size()); }
    const Vec3* getVertices() const { return mPositions.empty() ? nullptr : mPositions.data(); }
    /// Null when the file has no normals.
    const Vec3* getNormals() const { return mNormals.empty() ? nullptr : mNormals.data(); }
    /// Null when the file has no such set.
    const Vec2* getUVs(int set = 0) const;
    /// Null when the file has no colours.
    const Vec4* getColors() const { return mColors.empty() ? nullptr : mColors.data(); }
    /// The owning model's global transform, then the model's geometric offset.
    Matrix getGlobalTransform() const;

private:
    friend class Scene;
    using Object::Object;
    std::vector<Vec3> mPositions;
    std::vector<Vec3> mNormals;
    std::vector<Vec2> mUVs[4];
    std::vector<Vec4> mColors;
};

/// A model of class "Mesh" with its geometry.
class Mesh : public Object {
public:
    Type getType() const override { return Type::MESH; }
    const Geometry* getGeometry() const { return mGeometry; }
    Matrix getGeometricMatrix() const;

private:
    friend class Scene;
    using Object::Object;
    const Geometry* mGeometry = nullptr;
};

class IScene {
public:
    virtual ~IScene() = default;
    virtual void destroy() = 0;
    virtual const Object* getRoot() const = 0;
    virtual int getMeshCount() const = 0;
    virtual const Mesh* getMesh(int index) const = 0;
    virtual int getAllObjectCount() const = 0;
    virtual const Object* getAllObject(int index) const = 0;
    virtual const IElement* getRootElement() const = 0;
    virtual uint32_t getVersion() const = 0;
};

/// A scene of a binary FBX file, or null when the bytes are not one; they need not outlive the call.
IScene* load(const uint8_t* data, size_t size);

} // namespace ofbx
