/*
 * Reads a binary FBX file from memory into a tree of elements, then builds scene objects from that
 * tree and links them. load() makes a Scene; Scene::parse copies the bytes, parseElement and
 * parseProperty build the tree recursively, and buildObjects turns it into objects, calling
 * readGeometry to cut polygons into triangle corners. Elements, properties, arrays and objects
 * belong to the Scene, and the rest of the code holds plain pointers and views into it, so they
 * end with destroy(). Malformed data throws ParseError, which parse turns into false and load into
 * null. Transforms are not stored: each call computes them from the element's properties.
 */
#include "ZylFBX/ofbx.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

namespace ofbx {

namespace {

// The version is the last header field, four bytes at offset 23, so the first record starts at 27.
constexpr size_t HeaderSize = 27;
// Bounds the recursion of parseElement, so that deeply nested records cannot exhaust the stack.
// Top-level records have depth 0.
constexpr int MaxDepth = 64;
/// zlib cannot expand data by more than about 1032 to 1.
constexpr uint64_t MaxInflateRatio = 1032;

// Carries no detail: Scene::parse catches it and reports failure by returning false.
struct ParseError {};

// Copies the bytes because values in the file lie at any alignment. The caller must have checked
// that sizeof(T) bytes are there; they are taken in the machine's own byte order.
template <class T> T readAt(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// Width of one array element. Zero means "not an array", which covers scalars as well as 'S' and
// 'R', so code that wants a number must exclude those two itself.
int elementSize(char type)
{
    switch (type) {
    case 'f': case 'i': return 4;
    case 'd': case 'l': return 8;
    case 'b': return 1;
    default: return 0;
    }
}

/// A double as a 64-bit integer: NaN gives 0 and values beyond the range its nearest end.
int64_t saturated(double v)
{
    // NaN must be caught first: it fails both range tests below and would reach the cast, which is
    // undefined for it.
    if (!(v == v))
        return 0;
    // The bound is 2^63, since INT64_MAX itself has no exact double. The cast is undefined from
    // this value on, hence >= and not >.
    if (v >= 9.2233720368547758e18)
        return INT64_MAX;
    if (v <= -9.2233720368547758e18)
        return INT64_MIN;
    return int64_t(v);
}

// One value of an element. The readers below do no bounds checks; they rely on parseProperty
// having set a value long enough for its type and count.
class Property final : public IElementProperty {
public:
    Type getType() const override { return type; }
    IElementProperty* getNext() const override { return next; }
    DataView getValue() const override { return value; }
    int getCount() const override { return count; }

    int32_t toInt() const override { return int32_t(toLong()); }
    // Floating-point values are cut toward zero and clamped by saturated(). 'C' is read as an
    // unsigned byte, and strings, raw data and arrays give 0.
    int64_t toLong() const override
    {
        switch (type) {
        case 'Y': return readAt<int16_t>(value.begin);
        case 'C': return value.begin[0];
        case 'I': return readAt<int32_t>(value.begin);
        case 'L': return readAt<int64_t>(value.begin);
        case 'F': return saturated(readAt<float>(value.begin));
        case 'D': return saturated(readAt<double>(value.begin));
        default: return 0;
        }
    }
    float toFloat() const override { return float(toDouble()); }
    // Integers go through toLong, so 64-bit values beyond 2^53 may be rounded.
    double toDouble() const override
    {
        switch (type) {
        case 'F': return readAt<float>(value.begin);
        case 'D': return readAt<double>(value.begin);
        case 'Y': case 'C': case 'I': case 'L': return double(toLong());
        default: return 0.0;
        }
    }
    // An array gives one double per element; a scalar gives a vector of one. Strings and raw data
    // also give one entry, 0.0, so the result is empty only for an empty array.
    std::vector<double> toDoubles() const override
    {
        std::vector<double> out;
        const int size = elementSize(char(type));
        if (size == 0) {
            out.push_back(toDouble());
            return out;
        }
        out.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            const uint8_t* p = value.begin + size_t(i) * size_t(size);
            switch (type) {
            case 'f': out.push_back(readAt<float>(p)); break;
            case 'd': out.push_back(readAt<double>(p)); break;
            case 'i': out.push_back(readAt<int32_t>(p)); break;
            case 'l': out.push_back(double(readAt<int64_t>(p))); break;
            default: out.push_back(*p); break;
            }
        }
        return out;
    }

    Type type = LONG;
    // Points into the scene's copy of the file, or into one of its inflated buffers for a
    // compressed array.
    DataView value;
    // Elements for an array, bytes for 'S' and 'R', 1 for a scalar.
    int count = 0;
    Property* next = nullptr;
};

// A tree node in first-child, next-sibling form. The pointers do not own: the scene keeps the
// nodes in a deque.
class Element final : public IElement {
public:
    IElement* getFirstChild() const override { return child; }
    IElement* getSibling() const override { return sibling; }
    DataView getID() const override { return id; }
    IElementProperty* getFirstProperty() const override { return first; }

    // Walks the list from the start, so the cost grows with the index; an index past the end gives
    // null.
    const Property* property(int index) const
    {
        const Property* p = first;
        for (int i = 0; p && i < index; ++i)
            p = p->next;
        return p;
    }
    // Looks at direct children only and gives the first in file order when a name repeats.
    const Element* find(const char* name) const
    {
        for (const Element* e = child; e; e = e->sibling)
            if (e->id == name)
                return e;
        return nullptr;
    }

    DataView id;
    Element* child = nullptr;
    Element* sibling = nullptr;
    Property* first = nullptr;
};

// Serves the kinds that need nothing beyond a type tag, name, id and links. Meshes and geometries
// have classes of their own.
class SimpleObject final : public Object {
public:
    SimpleObject(Type type, const IElement* element, uint64_t id, std::string name)
        : Object(element, id, std::move(name)), mType(type) {}
    Type getType() const override { return mType; }

private:
    Type mType;
};

// Has static storage because the root element's id is a view of these characters.
const char kRootName[] = "RootNode";

} // namespace

// Comparing the lengths first keeps a prefix from matching, and lets the view do without a
// terminating zero.
bool DataView::operator==(const char* text) const
{
    const size_t length = std::strlen(text);
    return size() == length && std::memcmp(begin, text, length) == 0;
}

void DataView::toString(char* out, size_t max) const
{
    if (max == 0)
        return;
    // One byte is kept for the terminator, so longer text is cut: "Model" with max 4 becomes "Mod"
    // and a zero.
    const size_t n = std::min(size(), max - 1);
    std::memcpy(out, begin, n);
    out[n] = 0;
}

// Links keep the order in which buildObjects added them. The null past the end lets a caller loop
// without knowing the count.
Object* Object::resolveObjectLink(int index) const
{
    if (index < 0 || size_t(index) >= mLinks.size())
        return nullptr;
    return mLinks[size_t(index)];
}

// ------------------------------------------------------------------ transforms

namespace {

// Starts as the identity, so the helpers below set only the cells that differ from it.
struct M4 {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // by columns: m[col * 4 + row]
};

// Matrices act on column vectors, so in mul(a, b) the transform b is applied first and a second.
// Swapping the arguments changes the result.
M4 mul(const M4& a, const M4& b)
{
    M4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = sum;
        }
    return r;
}

M4 translation(const Vec3& v)
{
    M4 r;
    // Cells 12 to 14 are the first three rows of the last column, where a column-major matrix
    // keeps its offset.
    r.m[12] = v.x;
    r.m[13] = v.y;
    r.m[14] = v.z;
    return r;
}

M4 scaling(const Vec3& v)
{
    M4 r;
    r.m[0] = v.x;
    r.m[5] = v.y;
    r.m[10] = v.z;
    return r;
}

M4 axisRotation(int axis, double degrees)
{
    const double a = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    M4 r;
    // The two axes that turn, in cyclic order, which gives the same positive direction for each
    // axis. For axis 2, i is 0 and j is 1; at 90 degrees m[1] becomes 1, so X turns onto Y.
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    r.m[i * 4 + i] = c;
    r.m[j * 4 + j] = c;
    r.m[i * 4 + j] = s;  // column i, row j
    r.m[j * 4 + i] = -s; // column j, row i
    return r;
}

/// Euler angles in degrees applied in the given order (0 XYZ: X first).
M4 eulerRotation(const Vec3& d, int order)
{
    const M4 x = axisRotation(0, d.x), y = axisRotation(1, d.y), z = axisRotation(2, d.z);
    // The innermost factor acts first: case 1 multiplies y by (z by x), which turns about X, then
    // Z, then Y. Values outside 1 to 5 fall back to XYZ.
    switch (order) {
    case 1: return mul(y, mul(z, x)); // XZY
    case 2: return mul(x, mul(z, y)); // YZX
    case 3: return mul(z, mul(x, y)); // YXZ
    case 4: return mul(y, mul(x, z)); // ZXY
    case 5: return mul(x, mul(y, z)); // ZYX
    default: return mul(z, mul(y, x)); // XYZ
    }
}

// For a pure rotation the transpose is the inverse, which is how getLocalTransform undoes the
// post-rotation. The fourth row and column stay those of the identity.
M4 transposed3(const M4& a)
{
    M4 r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r.m[c * 4 + row] = a.m[row * 4 + c];
    return r;
}

Vec3 negate(const Vec3& v) { return Vec3{-v.x, -v.y, -v.z}; }

// Holds what a model has when the file leaves a property out. The scales start at 1 because they
// are multiplied in; 0 would collapse the model.
struct ModelProperties {
    Vec3 translation, rotation, scaling{1, 1, 1}, preRotation, postRotation, rotationOffset, rotationPivot,
        scalingOffset, scalingPivot, geometricTranslation, geometricRotation, geometricScaling{1, 1, 1};
    int rotationOrder = 0;
};

// Collects the transform properties of one element. Each entry carries its name in property 0 and
// its values from property 4 on; unknown names are ignored, and a repeated name overwrites the
// earlier value. The cast relies on objects being built from this parser's own Element nodes.
ModelProperties readProperties(const IElement& element)
{
    ModelProperties out;
    const auto* e = static_cast<const Element*>(&element);
    const Element* props = e->find("Properties70");
    if (!props)
        return out;
    for (const Element* p = props->child; p; p = p->sibling) {
        const Property* name = p->property(0);
        if (!name || name->type != 'S')
            continue;
        // Takes three consecutive scalars or nothing, so a short or mistyped entry leaves the
        // default whole instead of half replaced. 'S' and 'R' need their own tests since
        // elementSize gives 0 for them too.
        auto vec = [&](Vec3& v) {
            const Property* a = p->property(4);
            const Property* b = a ? a->next : nullptr;
            const Property* c = b ? b->next : nullptr;
            if (a && b && c && elementSize(char(a->type)) == 0 && elementSize(char(b->type)) == 0 &&
                elementSize(char(c->type)) == 0 && a->type != 'S' && b->type != 'S' && c->type != 'S' &&
                a->type != 'R' && b->type != 'R' && c->type != 'R')
                v = Vec3{a->toDouble(), b->toDouble(), c->toDouble()};
        };
        const DataView& n = name->value;
        if (n == "Lcl Translation") vec(out.translation);
        else if (n == "Lcl Rotation") vec(out.rotation);
        else if (n == "Lcl Scaling") vec(out.scaling);
        else if (n == "PreRotation") vec(out.preRotation);
        else if (n == "PostRotation") vec(out.postRotation);
        else if (n == "RotationOffset") vec(out.rotationOffset);
        else if (n == "RotationPivot") vec(out.rotationPivot);
        else if (n == "ScalingOffset") vec(out.scalingOffset);
        else if (n == "ScalingPivot") vec(out.scalingPivot);
        else if (n == "GeometricTranslation") vec(out.geometricTranslation);
        else if (n == "GeometricRotation") vec(out.geometricRotation);
        else if (n == "GeometricScaling") vec(out.geometricScaling);
        else if (n == "RotationOrder") {
            // The order is a single number in the same place where the vectors begin.
            const Property* v = p->property(4);
            if (v && v->type != 'S' && v->type != 'R' && elementSize(char(v->type)) == 0)
                out.rotationOrder = int(v->toLong());
        }
    }
    return out;
}

// Accepts null so that the walk up the parents can end on a missing one. The root is not a model,
// so it ends the walk too and adds no transform.
bool isModel(const Object* o)
{
    if (!o)
        return false;
    const Object::Type t = o->getType();
    return t == Object::Type::MESH || t == Object::Type::LIMB_NODE || t == Object::Type::NULL_NODE;
}

// A byte copy without transposing: Matrix must keep its cells as doubles in the same column order
// as M4.
Matrix toMatrix(const M4& m)
{
    Matrix out;
    std::memcpy(out.m, m.m, sizeof(out.m));
    return out;
}

M4 fromMatrix(const Matrix& m)
{
    M4 out;
    std::memcpy(out.m, m.m, sizeof(out.m));
    return out;
}

} // namespace

// Builds the product from left to right, so a point passes through the factors from the last to
// the first: scaling about its pivot, then rotation about its pivot, then translation. The order
// must stay as it is. For example, scaling by 2 with the scaling pivot at x = 1 leaves x = 1 in
// place and moves x = 2 to 3. Objects that are not models get a default Matrix.
Matrix Object::getLocalTransform() const
{
    if (!isModel(this))
        return Matrix();
    const ModelProperties p = readProperties(*mElement);
    // A point meets the inverse post-rotation first, then the model's own rotation, then the
    // pre-rotation. Only the middle one follows rotationOrder; the other two use XYZ.
    const M4 rotation = mul(eulerRotation(p.preRotation, 0),
                            mul(eulerRotation(p.rotation, p.rotationOrder), transposed3(eulerRotation(p.postRotation, 0))));
    M4 m = translation(p.translation);
    m = mul(m, translation(p.rotationOffset));
    m = mul(m, translation(p.rotationPivot));
    m = mul(m, rotation);
    m = mul(m, translation(negate(p.rotationPivot)));
    m = mul(m, translation(p.scalingOffset));
    m = mul(m, translation(p.scalingPivot));
    m = mul(m, scaling(p.scaling));
    m = mul(m, translation(negate(p.scalingPivot)));
    return toMatrix(m);
}

// Multiplies each parent's local matrix on the left, from the nearest upward. Nothing is cached,
// so each call reads the properties of the whole chain again.
Matrix Object::getGlobalTransform() const
{
    M4 m = fromMatrix(getLocalTransform());
    const Object* parent = mParent;
    // A damaged file may link models in a circle; a chain longer than any real hierarchy stops.
    for (int depth = 0; isModel(parent) && depth < 256; ++depth) {
        m = mul(fromMatrix(parent->getLocalTransform()), m);
        parent = parent->mParent;
    }
    return toMatrix(m);
}

// Null means the geometry has no such set. Otherwise the array has one entry per triangle corner,
// in step with the positions.
const Vec2* Geometry::getUVs(int set) const
{
    if (set < 0 || set >= 4 || mUVs[set].empty())
        return nullptr;
    return mUVs[set].data();
}

// This offset applies to the mesh's geometry alone. Object::getGlobalTransform leaves it out, so
// child models do not inherit it.
Matrix Mesh::getGeometricMatrix() const
{
    const ModelProperties p = readProperties(element());
    return toMatrix(mul(translation(p.geometricTranslation),
                        mul(eulerRotation(p.geometricRotation, 0), scaling(p.geometricScaling))));
}

Matrix Geometry::getGlobalTransform() const
{
    // The parent is the first object this geometry was linked under; if that is not a mesh, the
    // result is a default Matrix.
    const Object* owner = getParent();
    if (!owner || owner->getType() != Type::MESH)
        return Matrix();
    const auto* mesh = static_cast<const Mesh*>(owner);
    // The geometric matrix stands on the right, so vertices get it before the mesh's place in the
    // scene.
    return toMatrix(mul(fromMatrix(mesh->getGlobalTransform()), fromMatrix(mesh->getGeometricMatrix())));
}

// ------------------------------------------------------------------ scene

class Scene final : public IScene {
public:
    // Ends the life of a scene handed out by load(), and with it every element, property and
    // object obtained from it.
    void destroy() override { delete this; }
    const Object* getRoot() const override { return mRoot; }
    int getMeshCount() const override { return int(mMeshes.size()); }
    // Indexes the list of meshes that have a geometry, not all mesh models.
    const Mesh* getMesh(int index) const override
    {
        return index >= 0 && size_t(index) < mMeshes.size() ? mMeshes[size_t(index)] : nullptr;
    }
    int getAllObjectCount() const override { return int(mObjects.size()); }
    const Object* getAllObject(int index) const override
    {
        return index >= 0 && size_t(index) < mObjects.size() ? mObjects[size_t(index)].get() : nullptr;
    }
    // Gives the first of the top-level elements; the others follow through getSibling().
    const IElement* getRootElement() const override { return mTop; }
    uint32_t getVersion() const override { return mVersion; }

    // Meant to be called once on a new scene, since it appends to the members. After false the
    // scene may be partly filled and should be dropped, as load() does.
    bool parse(const uint8_t* data, size_t size);

private:
    Element* parseElement(size_t& cursor, size_t limit, int depth);
    Property* parseProperty(size_t& cursor, size_t limit);
    uint64_t readOffset(size_t& cursor, size_t limit);
    // Throws unless count bytes from the cursor fit below the limit. Subtracting from the limit
    // avoids the overflow that cursor + count could have: with limit 100 and count 40, cursor 60
    // passes and 61 throws.
    void need(size_t cursor, uint64_t count, size_t limit) const
    {
        if (count > limit || cursor > limit - count)
            throw ParseError();
    }
    void buildObjects();
    void readGeometry(Geometry& geometry, const Element& element);

    // A copy of the input, so the caller may free its buffer after load(). It must not be resized
    // once parsing has begun, because views point into it.
    std::vector<uint8_t> mData;
    // Deques, here and for the properties and arrays, because appending to one leaves references
    // to earlier entries valid. With a vector, growth would break the child, sibling and next
    // pointers.
    std::deque<Element> mElements;
    std::deque<Property> mProperties;
    std::deque<std::vector<uint8_t>> mArrays;
    // Running total of the inflated array bytes, checked against the size of the file.
    uint64_t mInflated = 0;
    uint32_t mVersion = 0;
    Element* mTop = nullptr; // first top-level element
    // Stands behind the root object, which has no record in the file. It is not part of the tree
    // under mTop.
    Element mRootElement;
    Object* mRoot = nullptr;
    // The only owner of the objects; links, parents, geometries and the mesh list point into it.
    // Growth moves the unique_ptrs but not the objects.
    std::vector<std::unique_ptr<Object>> mObjects;
    std::vector<const Mesh*> mMeshes;
};

// Record fields are 64-bit from version 7500 on and 32-bit before, so mVersion must be set before
// the first record is read.
uint64_t Scene::readOffset(size_t& cursor, size_t limit)
{
    if (mVersion >= 7500) {
        need(cursor, 8, limit);
        const uint64_t v = readAt<uint64_t>(mData.data() + cursor);
        cursor += 8;
        return v;
    }
    need(cursor, 4, limit);
    const uint32_t v = readAt<uint32_t>(mData.data() + cursor);
    cursor += 4;
    return v;
}

// Reads a type letter and then one of three forms: a fixed-size scalar, a length with bytes ('S'
// and 'R'), or an array with a 12-byte header. The cursor ends just past the value, and no read
// may cross the limit.
Property* Scene::parseProperty(size_t& cursor, size_t limit)
{
    need(cursor, 1, limit);
    const char type = char(mData[cursor++]);
    Property& p = mProperties.emplace_back();
    p.type = IElementProperty::Type(uint8_t(type));
    const uint8_t* base = mData.data();
    size_t scalar = 0;
    switch (type) {
    case 'Y': scalar = 2; break;
    case 'C': scalar = 1; break;
    case 'I': case 'F': scalar = 4; break;
    case 'D': case 'L': scalar = 8; break;
    default: break;
    }
    if (scalar) {
        need(cursor, scalar, limit);
        p.value = DataView{base + cursor, base + cursor + scalar};
        p.count = 1;
        cursor += scalar;
        return &p;
    }
    if (type == 'S' || type == 'R') {
        need(cursor, 4, limit);
        const uint32_t length = readAt<uint32_t>(base + cursor);
        cursor += 4;
        need(cursor, length, limit);
        p.value = DataView{base + cursor, base + cursor + length};
        p.count = int(std::min<uint32_t>(length, 0x7FFFFFFF));
        cursor += length;
        return &p;
    }
    const int size = elementSize(type);
    // A letter that is none of the three forms ends the parse, since its length cannot be known.
    if (size == 0)
        throw ParseError();
    need(cursor, 12, limit);
    const uint32_t count = readAt<uint32_t>(base + cursor);
    const uint32_t encoding = readAt<uint32_t>(base + cursor + 4);
    const uint32_t stored = readAt<uint32_t>(base + cursor + 8);
    cursor += 12;
    need(cursor, stored, limit);
    // A 64-bit product of a 32-bit count and a width of at most 8 cannot overflow.
    const uint64_t bytes = uint64_t(count) * uint64_t(size);
    if (count > 0x7FFFFFFFu)
        throw ParseError();
    if (encoding == 0) {
        // Uncompressed data must fill its space exactly: 3 doubles need 24 stored bytes.
        if (bytes != stored)
            throw ParseError();
        p.value = DataView{base + cursor, base + cursor + stored};
    } else if (encoding == 1) {
        // The inflated size must be one zlib can reach from the stored bytes, and the whole
        // file's arrays may not inflate beyond that ratio either.
        if (bytes > uint64_t(stored) * MaxInflateRatio + 64)
            throw ParseError();
        // Counted and checked before the buffer is allocated, so a file of many small, highly
        // compressed arrays is refused before it takes the memory.
        mInflated += bytes;
        if (mInflated > uint64_t(mData.size()) * MaxInflateRatio + 4096)
            throw ParseError();
        std::vector<uint8_t>& out = mArrays.emplace_back(size_t(bytes));
        // Goes in as the size of the buffer and comes back as the number of bytes written.
        uLongf produced = uLongf(bytes);
        // An empty array skips zlib, as its buffer may have a null data pointer.
        if (bytes > 0) {
            const int result = uncompress(out.data(), &produced, base + cursor, uLong(stored));
            // A stream that ends early is refused as well; otherwise the unwritten zeros would
            // pass for values.
            if (result != Z_OK || produced != bytes)
                throw ParseError();
        }
        p.value = DataView{out.data(), out.data() + out.size()};
    } else {
        throw ParseError();
    }
    p.count = int(count);
    cursor += stored;
    return &p;
}

// Reads one record: end offset, property count, property bytes, name, properties, then child
// records up to the end offset. Returns null for the closing record of a list. Each child gets its
// parent's end as limit, so it cannot run past the parent.
Element* Scene::parseElement(size_t& cursor, size_t limit, int depth)
{
    if (depth > MaxDepth)
        throw ParseError();
    const size_t start = cursor;
    const uint64_t end = readOffset(cursor, limit);
    const uint64_t propertyCount = readOffset(cursor, limit);
    const uint64_t propertyBytes = readOffset(cursor, limit);
    need(cursor, 1, limit);
    const uint8_t nameLength = mData[cursor++];
    if (end == 0 && propertyCount == 0 && propertyBytes == 0 && nameLength == 0)
        return nullptr; // the record that closes a list
    // The end must lie beyond the start, so that each record moves the cursor forward and the
    // reading loops finish.
    if (end <= start || end > limit)
        throw ParseError();
    need(cursor, nameLength, size_t(end));
    Element& element = mElements.emplace_back();
    element.id = DataView{mData.data() + cursor, mData.data() + cursor + nameLength};
    cursor += nameLength;
    need(cursor, propertyBytes, size_t(end));
    const size_t propertyEnd = cursor + size_t(propertyBytes);
    // Each property takes at least its type byte, so a larger count cannot be genuine and is
    // refused before the loop.
    if (propertyCount > propertyBytes)
        throw ParseError();
    // Points at the slot the next property goes into, which appends in file order without a
    // special case for the first.
    Property** link = &element.first;
    for (uint64_t i = 0; i < propertyCount; ++i) {
        Property* p = parseProperty(cursor, propertyEnd);
        *link = p;
        link = &p->next;
    }
    // Steps over bytes the properties left unused, so the children start where the header says.
    cursor = propertyEnd;
    Element** child = &element.child;
    // A record without children has its end here already, so the loop does not run.
    while (cursor < end) {
        Element* e = parseElement(cursor, size_t(end), depth + 1);
        if (!e)
            break;
        *child = e;
        child = &e->sibling;
    }
    // The end offset decides where the next record starts, even if the closing record came
    // earlier.
    cursor = size_t(end);
    return &element;
}

bool Scene::parse(const uint8_t* data, size_t size)
{
    static const char magic[] = "Kaydara FBX Binary  ";
    // The size test comes first because the comparisons and the version read below need the
    // header's 27 bytes.
    if (!data || size < HeaderSize || std::memcmp(data, magic, 20) != 0 || data[20] != 0)
        return false;
    mData.assign(data, data + size);
    mVersion = readAt<uint32_t>(mData.data() + 23);
    if (mVersion < 7100 || mVersion > 7500)
        return false;
    try {
        size_t cursor = HeaderSize;
        Element** link = &mTop;
        // The top-level list ends with a closing record; what follows it is the footer.
        while (cursor < mData.size()) {
            // The smallest record is three offsets and a name length: 3 * 8 + 1 = 25 bytes, or 3 *
            // 4 + 1 = 13. With fewer bytes left the list ends without an error.
            const size_t recordSize = mVersion >= 7500 ? 25 : 13;
            if (mData.size() - cursor < recordSize)
                break;
            Element* e = parseElement(cursor, mData.size(), 0);
            if (!e)
                break;
            *link = e;
            link = &e->sibling;
        }
        if (!mTop)
            return false;
        // Stays inside the try because geometry data can throw ParseError too.
        buildObjects();
    } catch (const ParseError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

namespace {

// Does for the top-level list what Element::find does for children, as that list has no parent
// element.
const Element* topLevel(const Element* first, const char* name)
{
    for (const Element* e = first; e; e = e->sibling)
        if (e->id == name)
            return e;
    return nullptr;
}

std::string objectName(const Property* p)
{
    if (!p || p->type != 'S')
        return std::string();
    const std::string text = p->value.toString();
    // The name ends at a zero byte followed by a byte 1, and the rest is dropped: "Cube", these
    // two bytes and "Model" give "Cube". The explicit length is needed, since a plain literal
    // would stop at the zero.
    const size_t split = text.find(std::string("\0\1", 2));
    return split == std::string::npos ? text : text.substr(0, split);
}

/// An array property read in place, element by element, as doubles.
struct ArrayView {
    const uint8_t* data = nullptr;
    char type = 0;
    size_t count = 0;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    // Does not check the index; callers compare it with size() first. The default case reads
    // single bytes, the 'b' arrays.
    double operator[](size_t i) const
    {
        switch (type) {
        case 'd': return readAt<double>(data + i * 8);
        case 'f': return readAt<float>(data + i * 4);
        case 'i': return readAt<int32_t>(data + i * 4);
        case 'l': return double(readAt<int64_t>(data + i * 8));
        default: return data[i];
        }
    }
};

/// The array of a geometry child; empty when the child is missing.
ArrayView childArray(const Element& parent, const char* name)
{
    const Element* e = parent.find(name);
    if (!e || !e->first)
        return {};
    // A missing child is allowed, but one whose first property is not an array makes the file
    // invalid.
    if (elementSize(char(e->first->type)) == 0)
        throw ParseError();
    return ArrayView{e->first->value.begin, char(e->first->type), size_t(e->first->count)};
}

std::string childText(const Element& parent, const char* name)
{
    const Element* e = parent.find(name);
    if (!e || !e->first || e->first->type != 'S')
        return std::string();
    return e->first->value.toString();
}

/// One layer element of a geometry: its values, their width and how corners find them.
struct Layer {
    ArrayView values;
    ArrayView indices;
    // Numbers per entry: 3 for normals, 4 for colours, 2 for UVs.
    int width = 0;
    enum Mapping { ByPolygonVertex, ByControlPoint, ByPolygon, AllSame } mapping = ByPolygonVertex;
    // When set, an entry is found through indices instead of directly.
    bool indexed = false;

    // False means there are no values, and the geometry then goes without this layer. An unknown
    // mapping counts as ByPolygonVertex, and an unknown reference type as direct.
    bool read(const Element& element, const char* valueName, const char* indexName, int valueWidth)
    {
        values = childArray(element, valueName);
        if (values.empty())
            return false;
        width = valueWidth;
        // Leftover numbers would mean a broken last entry. Whole entries also let at() check only
        // the entry number, not each component.
        if (values.size() % size_t(width) != 0)
            throw ParseError();
        const std::string map = childText(element, "MappingInformationType");
        if (map == "ByVertice" || map == "ByVertex" || map == "ByControlPoint")
            mapping = ByControlPoint;
        else if (map == "ByPolygon")
            mapping = ByPolygon;
        else if (map == "AllSame")
            mapping = AllSame;
        else
            mapping = ByPolygonVertex;
        const std::string reference = childText(element, "ReferenceInformationType");
        indexed = reference == "IndexToDirect" || reference == "Index";
        // If the index array is missing, indices stays empty and the first call of at() throws.
        if (indexed)
            indices = childArray(element, indexName);
        return true;
    }

    /// The first of the element's values for a corner.
    size_t at(size_t polygonVertex, size_t controlPoint, size_t polygon) const
    {
        // The mapping picks the entry number, which may then pass through the index array. With
        // ByControlPoint, width 2, control point 5 and indices[5] equal to 3, the result is 3 * 2
        // = 6.
        size_t index = mapping == ByControlPoint ? controlPoint
                       : mapping == ByPolygon    ? polygon
                       : mapping == AllSame      ? 0
                                                 : polygonVertex;
        if (indexed) {
            if (index >= indices.size())
                throw ParseError();
            const double i = indices[index];
            // Written as a negated comparison so that NaN is refused along with negative numbers.
            if (!(i >= 0) || i >= double(values.size() / size_t(width)))
                throw ParseError();
            index = size_t(i);
        }
        // Guards the direct case, where the number has not yet been compared with the values.
        // After it, all width components can be read.
        if (index >= values.size() / size_t(width))
            throw ParseError();
        return index * size_t(width);
    }
};

/// The first layer element of the name whose layer number is the set asked for.
const Element* layerElement(const Element& geometry, const char* name, int set)
{
    int seen = 0;
    for (const Element* e = geometry.child; e; e = e->sibling) {
        if (!(e->id == name))
            continue;
        // The layer number counts only when it is a scalar; otherwise the element's position among
        // those of the same name stands in, so the second unnumbered one is set 1.
        const bool numbered = e->first && elementSize(char(e->first->type)) == 0 && e->first->type != 'S' &&
                              e->first->type != 'R';
        const int number = numbered ? int(e->first->toLong()) : seen;
        ++seen;
        if (number == set)
            return e;
    }
    return nullptr;
}

} // namespace

// Fills the geometry with unindexed triangles, three corners each. Positions and the layers
// present grow together, one entry per corner, so one index serves all of them. Inconsistent
// counts or indices throw ParseError.
void Scene::readGeometry(Geometry& geometry, const Element& element)
{
    const ArrayView points = childArray(element, "Vertices");
    const ArrayView polygonIndices = childArray(element, "PolygonVertexIndex");
    if (points.size() % 3 != 0)
        throw ParseError();
    const size_t controlPoints = points.size() / 3;
    Layer normals, colors, uvs[4];
    bool hasNormals = false, hasColors = false, hasUVs[4] = {false, false, false, false};
    if (const Element* e = layerElement(element, "LayerElementNormal", 0))
        hasNormals = normals.read(*e, "Normals", "NormalsIndex", 3);
    if (const Element* e = layerElement(element, "LayerElementColor", 0))
        hasColors = colors.read(*e, "Colors", "ColorIndex", 4);
    for (int set = 0; set < 4; ++set)
        if (const Element* e = layerElement(element, "LayerElementUV", set))
            hasUVs[set] = uvs[set].read(*e, "UV", "UVIndex", 2);

    std::vector<size_t> polygon; // polygon-vertex numbers of the current polygon
    size_t polygonNumber = 0;
    auto emit = [&](size_t polygonVertex) {
        const double raw = polygonIndices[polygonVertex];
        // The last corner of a polygon is stored as -index - 1, so -4 means control point 3. The
        // shift by one lets control point 0 be marked as well.
        const double cpValue = raw < 0 ? -raw - 1 : raw;
        // Checked before the cast and the reads, since ArrayView does no range check.
        if (!(cpValue >= 0) || cpValue >= double(controlPoints))
            throw ParseError();
        const size_t cp = size_t(cpValue);
        geometry.mPositions.push_back(Vec3{points[cp * 3], points[cp * 3 + 1], points[cp * 3 + 2]});
        if (hasNormals) {
            const size_t n = normals.at(polygonVertex, cp, polygonNumber);
            geometry.mNormals.push_back(Vec3{normals.values[n], normals.values[n + 1], normals.values[n + 2]});
        }
        if (hasColors) {
            const size_t c = colors.at(polygonVertex, cp, polygonNumber);
            const ArrayView& v = colors.values;
            geometry.mColors.push_back(Vec4{v[c], v[c + 1], v[c + 2], v[c + 3]});
        }
        for (int set = 0; set < 4; ++set)
            if (hasUVs[set]) {
                const size_t t = uvs[set].at(polygonVertex, cp, polygonNumber);
                geometry.mUVs[set].push_back(Vec2{uvs[set].values[t], uvs[set].values[t + 1]});
            }
    };
    // Room for every triangle corner up front: a polygon of k corners gives 3 (k − 2).
    size_t triangleCorners = 0, open = 0;
    // Repeats the polygon split of the main loop only to count: a quad adds 3 * (4 - 2) = 6
    // corners.
    for (size_t pv = 0; pv < polygonIndices.size(); ++pv) {
        ++open;
        if (polygonIndices[pv] < 0) {
            // The test for 3 keeps the unsigned subtraction from wrapping for polygons of one or
            // two corners, which give no triangles.
            triangleCorners += open >= 3 ? 3 * (open - 2) : 0;
            open = 0;
        }
    }
    geometry.mPositions.reserve(triangleCorners);
    if (hasNormals)
        geometry.mNormals.reserve(triangleCorners);
    if (hasColors)
        geometry.mColors.reserve(triangleCorners);
    for (int set = 0; set < 4; ++set)
        if (hasUVs[set])
            geometry.mUVs[set].reserve(triangleCorners);
    for (size_t pv = 0; pv < polygonIndices.size(); ++pv) {
        polygon.push_back(pv);
        if (polygonIndices[pv] >= 0)
            continue;
        // A polygon ends at a negative index; it is cut into a fan around its first corner.
        for (size_t k = 1; k + 1 < polygon.size(); ++k) {
            // Corners 0, 1, 2, 3 become the triangles 0, 1, 2 and 0, 2, 3, which keep the
            // polygon's winding.
            emit(polygon[0]);
            emit(polygon[k]);
            emit(polygon[k + 1]);
        }
        polygon.clear();
        // Counts polygons too small to give triangles as well, so that ByPolygon layers stay
        // aligned with the file's numbering.
        ++polygonNumber;
    }
}

// Makes all objects first and links them afterwards, because a connection may name any object by
// its id.
void Scene::buildObjects()
{
    mRootElement.id = DataView{reinterpret_cast<const uint8_t*>(kRootName),
                               reinterpret_cast<const uint8_t*>(kRootName) + sizeof(kRootName) - 1};
    mObjects.emplace_back(new SimpleObject(Object::Type::ROOT, &mRootElement, 0, "RootNode"));
    mRoot = mObjects.back().get();
    std::map<uint64_t, Object*> byID;
    // Id 0 stands for the root, so connections to parent 0 attach to it. An object in the file
    // with id 0 is dropped as a duplicate below.
    byID[0] = mRoot;

    if (const Element* objects = topLevel(mTop, "Objects")) {
        for (const Element* e = objects->child; e; e = e->sibling) {
            const Property* idProperty = e->property(0);
            if (!idProperty || (idProperty->type != 'L' && idProperty->type != 'I'))
                continue;
            // A negative id wraps to a large unsigned number; the connections convert the same
            // way, so the two still match.
            const uint64_t id = uint64_t(idProperty->toLong());
            const std::string name = objectName(e->property(1));
            const Property* classProperty = e->property(2);
            const std::string kind = classProperty && classProperty->type == 'S' ? classProperty->value.toString() : "";
            std::unique_ptr<Object> made;
            using T = Object::Type;
            if (e->id == "Geometry") {
                if (kind == "Mesh") {
                    auto* geometry = new Geometry(e, id, name);
                    // Ownership is taken before reading, so the geometry is freed if readGeometry
                    // throws.
                    made.reset(geometry);
                    readGeometry(*geometry, *e);
                }
            } else if (e->id == "Model") {
                // A model of any kind other than these two becomes a NULL_NODE, so it still
                // carries its transform to its children.
                if (kind == "Mesh")
                    made.reset(new Mesh(e, id, name));
                else if (kind == "LimbNode")
                    made.reset(new SimpleObject(T::LIMB_NODE, e, id, name));
                else
                    made.reset(new SimpleObject(T::NULL_NODE, e, id, name));
            } else if (e->id == "Material") {
                made.reset(new SimpleObject(T::MATERIAL, e, id, name));
            } else if (e->id == "Texture") {
                made.reset(new SimpleObject(T::TEXTURE, e, id, name));
            } else if (e->id == "NodeAttribute") {
                made.reset(new SimpleObject(T::NODE_ATTRIBUTE, e, id, name));
            } else if (e->id == "Deformer") {
                if (kind == "Skin")
                    made.reset(new SimpleObject(T::SKIN, e, id, name));
                else if (kind == "Cluster")
                    made.reset(new SimpleObject(T::CLUSTER, e, id, name));
            } else if (e->id == "AnimationStack") {
                made.reset(new SimpleObject(T::ANIMATION_STACK, e, id, name));
            } else if (e->id == "AnimationLayer") {
                made.reset(new SimpleObject(T::ANIMATION_LAYER, e, id, name));
            } else if (e->id == "AnimationCurve") {
                made.reset(new SimpleObject(T::ANIMATION_CURVE, e, id, name));
            } else if (e->id == "AnimationCurveNode") {
                made.reset(new SimpleObject(T::ANIMATION_CURVE_NODE, e, id, name));
            }
            // Skips unsupported kinds and repeated ids; the first object with an id stays.
            if (!made || byID.count(id))
                continue;
            byID[id] = made.get();
            mObjects.push_back(std::move(made));
        }
    }

    if (const Element* connections = topLevel(mTop, "Connections")) {
        for (const Element* c = connections->child; c; c = c->sibling) {
            if (!(c->id == "C"))
                continue;
            const Property* kind = c->property(0);
            const Property* childID = c->property(1);
            const Property* parentID = c->property(2);
            // The kind must be a string, but its text is not examined, so all kinds of connection
            // become links alike.
            if (!kind || !childID || !parentID || kind->type != 'S')
                continue;
            if (elementSize(char(childID->type)) != 0 || childID->type == 'S' || childID->type == 'R' ||
                elementSize(char(parentID->type)) != 0 || parentID->type == 'S' || parentID->type == 'R')
                continue;
            const auto child = byID.find(uint64_t(childID->toLong()));
            const auto parent = byID.find(uint64_t(parentID->toLong()));
            // Drops links to objects that were not made, links of an object to itself, and any
            // link that would put the root below something.
            if (child == byID.end() || parent == byID.end() || child->second == parent->second ||
                child->second == mRoot)
                continue;
            Object* o = child->second;
            Object* p = parent->second;
            // An object may be linked under several parents, but mParent stays the first, and
            // transforms follow that one.
            p->mLinks.push_back(o);
            if (!o->mParent)
                o->mParent = p;
            if (o->getType() == Object::Type::GEOMETRY && p->getType() == Object::Type::MESH) {
                auto* mesh = static_cast<Mesh*>(p);
                // The first geometry linked to a mesh is the one it keeps; later ones remain
                // ordinary links.
                if (!mesh->mGeometry)
                    mesh->mGeometry = static_cast<Geometry*>(o);
            }
        }
    }
    // Objects linked below nothing (such as animation stacks) hang below the root, so that a
    // walk from the root reaches every object of the file.
    for (const auto& o : mObjects)
        if (o.get() != mRoot && !o->mParent)
            mRoot->mLinks.push_back(o.get());
    // Must come after the connections, which set mGeometry. The list keeps the order of the
    // objects in the file and leaves out meshes without a geometry.
    for (const auto& o : mObjects)
        if (o->getType() == Object::Type::MESH && static_cast<Mesh*>(o.get())->mGeometry)
            mMeshes.push_back(static_cast<Mesh*>(o.get()));
}

// Gives null for input that cannot be read or when memory runs out. Otherwise the caller owns the
// scene and ends it with destroy().
IScene* load(const uint8_t* data, size_t size)
{
    std::unique_ptr<Scene> scene;
    try {
        scene.reset(new Scene());
        if (!scene->parse(data, size))
            return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return scene.release();
}

} // namespace ofbx
