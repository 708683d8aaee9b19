#pragma once

#include <cstdint>
#include <filesystem>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylGraphics/Render/IndexBuffer.h"
#include "ZylGraphics/Render/Material.h"
#include "ZylGraphics/Render/VertexBuffer.h"
#include "support/RecordingRenderer.h"

/// Reading back what the primitives wrote into recording buffers.
namespace PrimitiveTest {

inline std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ZylEngine::Exception& e) {
        return e.getMessage();
    }
    return "(no exception)";
}

/// Floats of one vertex component, read from the bytes of vertex i.
struct VertexReader {
    const std::vector<uint8_t>& data;
    int stride;

    int count() const { return int(data.size()) / stride; }
    float at(int vertex, int offset) const
    {
        float value;
        std::memcpy(&value, data.data() + size_t(vertex) * size_t(stride) + size_t(offset), sizeof(value));
        return value;
    }
    ZylEngine::Math::Vector3 vector3(int vertex, int offset) const
    {
        return ZylEngine::Math::Vector3(at(vertex, offset), at(vertex, offset + 4), at(vertex, offset + 8));
    }
    ZylEngine::Math::Vector2 vector2(int vertex, int offset) const
    {
        return ZylEngine::Math::Vector2(at(vertex, offset), at(vertex, offset + 4));
    }
    ZylEngine::Math::Color color(int vertex, int offset) const
    {
        return ZylEngine::Math::Color(at(vertex, offset), at(vertex, offset + 4), at(vertex, offset + 8),
                                      at(vertex, offset + 12));
    }
};

inline const std::vector<uint8_t>& bytesOf(ZylGraphics::VertexBuffer* buffer)
{
    return static_cast<RecordingTest::RecordingVertexBuffer*>(buffer)->data;
}

inline std::vector<int> indicesOf(ZylGraphics::IndexBuffer* buffer)
{
    const auto& data = static_cast<RecordingTest::RecordingIndexBuffer*>(buffer)->data;
    std::vector<int> out(data.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = data[2 * i] | (data[2 * i + 1] << 8);
    return out;
}

/// A recording renderer whose draw lines also name the current material ("m1", "m2", ...
/// in the order materials are first drawn with, "null" for none).
class MaterialRecordingRenderer : public RecordingTest::RecordingRenderer {
public:
    using RecordingTest::RecordingRenderer::render;
    void render(const ZylGraphics::RenderOp& op) override;
    std::string nameOf(const ZylGraphics::Material* material);

private:
    std::vector<const ZylGraphics::Material*> mMaterials;
};

/// The recording environment, a material-recording renderer, the "Shader" class and a
/// resource folder holding an empty line shader for the line primitives' material.
class PrimitiveEnvironment {
public:
    PrimitiveEnvironment();
    ~PrimitiveEnvironment();
    PrimitiveEnvironment(const PrimitiveEnvironment&) = delete;
    PrimitiveEnvironment& operator=(const PrimitiveEnvironment&) = delete;

    MaterialRecordingRenderer& renderer() { return *mRenderer; }
    RecordingTest::RecordingEnvironment& base() { return mBase; }

private:
    RecordingTest::RecordingEnvironment mBase;
    std::filesystem::path mFolder;
    ZylEngine::Tools::RefPointer<MaterialRecordingRenderer> mRenderer;
};

} // namespace PrimitiveTest
