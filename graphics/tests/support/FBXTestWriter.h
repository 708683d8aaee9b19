/*
 * Builds the bytes of a binary FBX file in memory from a tree of nodes. Helpers such as node, S
 * and doubles make the tree out of plain values; Writer then walks it depth first, appending to
 * one buffer and filling in a node's end offset and property length once the content behind them
 * is written. meshFile turns a MeshDescription into such a tree, with connections that tie
 * geometry to model and model to root, and cube supplies a ready description. Numbers are copied
 * in host byte order, so a valid file needs a little-endian machine.
 */
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

/// A small writer of binary FBX files (versions 7100 to 7500) for tests, fuzz seeds and
/// benchmarks: nodes with typed properties, raw or zlib arrays, and a builder of one mesh.
namespace FBXTest {

// The count and compress fields matter for the array types d, f, i, l and b; strings and scalars
// are written from bytes alone.
struct Property {
    char type = 'I';
    std::vector<uint8_t> bytes; // scalar bytes, string bytes or array elements
    uint32_t count = 0;          // array elements
    bool compress = false;
};

// The size of T decides how many bytes land in the file, so T must fit the type letter: 'Y' needs
// a 2-byte value, 'L' an 8-byte one. The writer does not check this.
template <class T> Property scalar(char type, T value)
{
    Property p;
    p.type = type;
    p.bytes.resize(sizeof(T));
    std::memcpy(p.bytes.data(), &value, sizeof(T));
    return p;
}
inline Property L(int64_t v) { return scalar('L', v); }
inline Property I(int32_t v) { return scalar('I', v); }
inline Property D(double v) { return scalar('D', v); }
inline Property F(float v) { return scalar('F', v); }
inline Property C(bool v) { return scalar('C', uint8_t(v ? 1 : 0)); }
inline Property Y(int16_t v) { return scalar('Y', v); }
inline Property S(const std::string& text)
{
    Property p;
    p.type = 'S';
    p.bytes.assign(text.begin(), text.end());
    return p;
}
template <class T> Property array(char type, const std::vector<T>& values, bool compress)
{
    Property p;
    p.type = type;
    // The count is in elements, not bytes: three doubles give count 3 and 24 bytes.
    p.count = uint32_t(values.size());
    p.bytes.resize(values.size() * sizeof(T));
    // An empty vector may return a null data pointer, which memcpy must not get even for zero
    // bytes.
    if (!values.empty())
        std::memcpy(p.bytes.data(), values.data(), p.bytes.size());
    p.compress = compress;
    return p;
}
inline Property doubles(const std::vector<double>& v, bool compress = false) { return array('d', v, compress); }
inline Property ints(const std::vector<int32_t>& v, bool compress = false) { return array('i', v, compress); }

struct Node {
    std::string name;
    std::vector<Property> properties;
    std::vector<Node> children;
};

inline Node node(const std::string& name, std::vector<Property> properties = {}, std::vector<Node> children = {})
{
    return Node{name, std::move(properties), std::move(children)};
}

class Writer {
public:
    explicit Writer(uint32_t version) : mVersion(version) {}

    std::vector<uint8_t> file(const std::vector<Node>& top)
    {
        static const char magic[] = "Kaydara FBX Binary  ";
        // Copies the 20 characters without the terminator. With the three bytes after them and the
        // 4-byte version, the first node starts at offset 27.
        mOut.assign(magic, magic + 20);
        mOut.push_back(0);
        mOut.push_back(0x1A);
        mOut.push_back(0);
        put32(mVersion);
        for (const Node& n : top)
            writeNode(n);
        // The top-level list ends with the same zero record as a nested list of children.
        closeList();
        // A footer of zeros, as the readers of the format expect something after the list.
        mOut.insert(mOut.end(), 160, 0);
        return mOut;
    }

private:
    void put32(uint32_t v) { append(&v, 4); }
    void put64(uint64_t v) { append(&v, 8); }
    void append(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        mOut.insert(mOut.end(), p, p + size);
    }
    // From version 7500 on, the end offset, property count and property length of a node take 8
    // bytes instead of 4.
    bool wide() const { return mVersion >= 7500; }
    void putOffset(uint64_t v)
    {
        if (wide())
            put64(v);
        else
            put32(uint32_t(v));
    }
    // Takes an index rather than a pointer because mOut may reallocate while it grows. The width
    // must match the one putOffset reserved, or neighbouring bytes would be overwritten.
    void patchOffset(size_t at, uint64_t v)
    {
        if (wide())
            std::memcpy(mOut.data() + at, &v, 8);
        else {
            const uint32_t narrow = uint32_t(v);
            std::memcpy(mOut.data() + at, &narrow, 4);
        }
    }
    // A node header of zeros: three fields and the name length byte, so 3 * 8 + 1 = 25 bytes or 3
    // * 4 + 1 = 13.
    void closeList() { mOut.insert(mOut.end(), wide() ? 25 : 13, 0); }

    void writeProperty(const Property& p)
    {
        mOut.push_back(uint8_t(p.type));
        switch (p.type) {
        case 'S':
        case 'R':
            put32(uint32_t(p.bytes.size()));
            append(p.bytes.data(), p.bytes.size());
            return;
        case 'd': case 'f': case 'i': case 'l': case 'b': {
            // An array starts with its element count, an encoding (1 for zlib, 0 for raw) and the
            // stored byte length, followed by the data.
            put32(p.count);
            if (p.compress) {
                // Here size is the worst-case capacity; compress2 replaces it with the real packed
                // length, which is what gets written and appended.
                uLongf size = compressBound(uLong(p.bytes.size()));
                std::vector<uint8_t> packed(size);
                compress2(packed.data(), &size, p.bytes.data(), uLong(p.bytes.size()), 6);
                put32(1);
                put32(uint32_t(size));
                append(packed.data(), size);
            } else {
                put32(0);
                put32(uint32_t(p.bytes.size()));
                append(p.bytes.data(), p.bytes.size());
            }
            return;
        }
        default:
            // Scalars carry no length, as a reader knows their size from the type letter.
            append(p.bytes.data(), p.bytes.size());
        }
    }

    // Reserves the end offset and the property length as zeros and patches them later, since
    // neither is known up front. In a 7400 file, a first node "C" with no properties or children
    // spans 12 + 1 + 1 bytes from 27, so its end offset becomes 41.
    void writeNode(const Node& n)
    {
        const size_t start = mOut.size();
        putOffset(0);
        putOffset(n.properties.size());
        const size_t lengthAt = mOut.size();
        putOffset(0);
        // The length is a single byte, so a name may have at most 255 bytes.
        mOut.push_back(uint8_t(n.name.size()));
        append(n.name.data(), n.name.size());
        const size_t propertiesStart = mOut.size();
        for (const Property& p : n.properties)
            writeProperty(p);
        // Counts the property bytes including type letters and array headers, but not the name
        // before them.
        patchOffset(lengthAt, mOut.size() - propertiesStart);
        // A node without children gets no zero record and ends right after its properties.
        if (!n.children.empty()) {
            for (const Node& c : n.children)
                writeNode(c);
            closeList();
        }
        // End offsets count from the start of the file, which works because mOut also holds the
        // file header.
        patchOffset(start, mOut.size());
    }

    uint32_t mVersion;
    std::vector<uint8_t> mOut;
};

/// "P" entries of a model's Properties70.
inline Node vectorProperty(const std::string& name, double x, double y, double z)
{
    return node("P", {S(name), S(name), S(""), S("A"), D(x), D(y), D(z)});
}
inline Node intProperty(const std::string& name, int32_t v) { return node("P", {S(name), S("enum"), S(""), S(""), I(v)}); }

/// One layer element: values (and indices when given) with their mapping.
struct LayerData {
    std::vector<double> values;
    std::vector<int32_t> indices;
    std::string mapping = "ByPolygonVertex";
};

struct MeshDescription {
    std::vector<double> points;         // control points, three per point
    std::vector<int32_t> polygons;      // the last corner of a polygon is stored as ~index
    LayerData normals, uvs, colors;     // empty values: no such layer
    std::vector<Node> modelProperties;  // "P" nodes of the model
    std::string modelName = "Shape";
    bool compress = false;
};

// The three names are those of the FBX nodes to create. Without indices the layer is marked
// "Direct" and has no index node, so values must then follow the mapping one to one.
inline Node layer(const char* element, const char* values, const char* indices, const LayerData& data, bool compress)
{
    std::vector<Node> children = {node("Version", {I(101)}), node("Name", {S("")}),
                                  node("MappingInformationType", {S(data.mapping)}),
                                  node("ReferenceInformationType", {S(data.indices.empty() ? "Direct" : "IndexToDirect")}),
                                  node(values, {doubles(data.values, compress)})};
    if (!data.indices.empty())
        children.push_back(node(indices, {ints(data.indices, compress)}));
    return node(element, {I(0)}, children);
}

/// A file with one geometry under one model of class "Mesh" below the root.
inline std::vector<uint8_t> meshFile(const MeshDescription& d, uint32_t version = 7400)
{
    std::vector<Node> geometryChildren = {node("Vertices", {doubles(d.points, d.compress)}),
                                          node("PolygonVertexIndex", {ints(d.polygons, d.compress)})};
    if (!d.normals.values.empty())
        geometryChildren.push_back(layer("LayerElementNormal", "Normals", "NormalsIndex", d.normals, d.compress));
    if (!d.uvs.values.empty())
        geometryChildren.push_back(layer("LayerElementUV", "UV", "UVIndex", d.uvs, d.compress));
    if (!d.colors.values.empty())
        geometryChildren.push_back(layer("LayerElementColor", "Colors", "ColorIndex", d.colors, d.compress));
    // The explicit length keeps the leading zero byte, at which a plain literal would end. "Geo"
    // and "Geometry" end up separated by the bytes 0 and 1.
    const std::string nul("\0\1", 2);
    // A connection names the child first and the parent second: model 2000 goes under root 0,
    // geometry 1000 under model 2000. The ids must match those given to the objects.
    std::vector<Node> top = {
        node("FBXHeaderExtension", {}, {node("FBXVersion", {I(int32_t(version))})}),
        node("Objects", {},
             {node("Geometry", {L(1000), S("Geo" + nul + "Geometry"), S("Mesh")}, geometryChildren),
              node("Model", {L(2000), S(d.modelName + nul + "Model"), S("Mesh")},
                   {node("Version", {I(232)}), node("Properties70", {}, d.modelProperties)})}),
        node("Connections", {}, {node("C", {S("OO"), L(2000), L(0)}), node("C", {S("OO"), L(1000), L(2000)})}),
    };
    return Writer(version).file(top);
}

/// A unit cube of six quads: one normal per face, texture coordinates per face corner.
inline MeshDescription cube()
{
    MeshDescription d;
    d.points = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    // Corners run counter-clockwise seen from outside, and row f must belong to row f of normals.
    // Face 0 goes 0, 3, 2, 1, which gives (0, 0, -1).
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    const double normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}};
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k) {
            // Face 0 is stored as 0, 3, 2, -2, because ~1 is -2.
            d.polygons.push_back(k == 3 ? ~faces[f][k] : faces[f][k]);
            // The face normal is repeated for its four corners, as the default mapping expects one
            // value per polygon corner: 24 normals in all.
            d.normals.values.insert(d.normals.values.end(), normals[f], normals[f] + 3);
            d.uvs.values.insert(d.uvs.values.end(), corners[k], corners[k] + 2);
        }
    return d;
}

} // namespace FBXTest
