#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZylEngine/Core.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/DepthBuffer.h"
#include "ZylGraphics/Render/IndexBuffer.h"
#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/RenderState.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/SamplerState.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Render/VertexBuffer.h"
#include "ZylGraphics/Render/VertexDeclaration.h"

/// A renderer back-end for tests: every call is appended to a shared call log as text, device
/// buffers hold real memory behind `lock`, and the device objects record what was set on them.
/// Objects are named by kind and creation number ("vb1", "tex2", ...), and null is "null".
namespace RecordingTest {

using CallLog = std::shared_ptr<std::vector<std::string>>;

/// The log of the most recently constructed recording renderer (objects made by the class
/// factory, such as textures, write there).
CallLog currentLog();
std::string nextLabel(const std::string& kind);
std::string describe(const void* object);

class RecordingVertexBuffer : public ZylGraphics::VertexBuffer {
public:
    explicit RecordingVertexBuffer(CallLog log);
    ~RecordingVertexBuffer() override;

    void releaseResource() override;
    void restoreResource() override;
    void* lock(ZylGraphics::LockMode mode) override;
    void unlock() override;
    void create() override;
    void free() override;

    std::string label;
    std::vector<uint8_t> data;
    bool locked = false;
    int lockCount = 0;
    int unlockCount = 0;

private:
    CallLog mLog;
};

class RecordingIndexBuffer : public ZylGraphics::IndexBuffer {
public:
    explicit RecordingIndexBuffer(CallLog log);
    ~RecordingIndexBuffer() override;

    void* lock(ZylGraphics::LockMode mode) override;
    void unlock() override;
    void releaseResource() override;
    void restoreResource() override;
    void create() override;
    void free() override;

    std::string label;
    std::vector<uint8_t> data;
    bool locked = false;

private:
    CallLog mLog;
};

class RecordingDepthBuffer : public ZylGraphics::DepthBuffer {
public:
    explicit RecordingDepthBuffer(CallLog log);
    ~RecordingDepthBuffer() override;

    void recreate() override;
    void releaseResource() override;
    void restoreResource() override;

    std::string label;

private:
    CallLog mLog;
};

class RecordingVertexDeclaration : public ZylGraphics::VertexDeclaration {
public:
    explicit RecordingVertexDeclaration(CallLog log);
    ~RecordingVertexDeclaration() override;

    void addComponent(int stream, ZylGraphics::VertexComponentSemantic semantic,
                      ZylGraphics::VertexComponentType type, int offset, int index) override;
    void clear() override;

    std::string label;

private:
    CallLog mLog;
};

class RecordingTexture : public ZylGraphics::Texture {
public:
    RecordingTexture();
    explicit RecordingTexture(CallLog log);
    ~RecordingTexture() override;

    /// Class-factory creator, registered as "Texture" by `registerRecordingResources`.
    static void* factory(const ZylEngine::Tools::ValueMap& values);

    void _loadStream(ZylEngine::Base::Stream* stream, void* userData, bool background) override {}
    void initialize(int width, int height, int levels, int usage, ZylGraphics::PixelFormat format,
                    TextureType type) override;
    void upload(ZylGraphics::Image& image, bool defaultUsage) override;
    /// The image of the last upload, else a cleared 8-bit RGBA picture of the texture's size.
    void save(ZylGraphics::Image& image) override;
    using ZylGraphics::Texture::save;
    void generateMipMaps() override;

    std::string label;
    /// A copy of the image of the last `upload`.
    ZylGraphics::Image uploadedImage;

private:
    CallLog mLog;
};

/// Parameters are the names given to `addParameter`, at indices 0, 1, ...; every setter stores
/// a text form of its value under the parameter's name.
class RecordingProgram : public ZylGraphics::Program {
public:
    RecordingProgram();
    explicit RecordingProgram(CallLog log);
    ~RecordingProgram() override;

    static void* factory(const ZylEngine::Tools::ValueMap& values);

    std::string getClassName() const override { return "Program"; }
    void _loadStream(ZylEngine::Base::Stream* stream, void* userData, bool background) override {}

    int addParameter(const std::string& name);

    void setInt(int index, int value) override;
    void setBool(int index, int value) override;
    void setFloat(int index, float value) override;
    void setFloatArray(int index, int count, const float* values) override;
    void setMatrix4(int index, const ZylEngine::Math::Matrix& value) override;
    void setMatrix4Array(int index, int count, const ZylEngine::Math::Matrix* values) override;
    void setSamplerState(int index, ZylGraphics::SamplerState* state, ZylGraphics::Texture* texture) override;
    void setVector2(int index, const ZylEngine::Math::Vector2& value) override;
    void setVector3(int index, const ZylEngine::Math::Vector3& value) override;
    void setVector3Array(int index, int count, const ZylEngine::Math::Vector3* values) override;
    void setVector4(int index, const ZylEngine::Math::Vector4& value) override;
    void setColor(int index, const ZylEngine::Math::Color& value) override;
    bool hasParameter(int index) override;
    int getParameterIndex(const std::string& name) override;
    void getParameters(std::vector<std::string>& names) override;

    std::string label;
    std::vector<std::string> parameterNames;
    std::map<std::string, std::string> values;
    /// The last matrix set under each name, for exact comparisons.
    std::map<std::string, ZylEngine::Math::Matrix> matrices;

private:
    void store(int index, const std::string& kind, const std::string& text);

    CallLog mLog;
};

class RecordingRenderState : public ZylGraphics::RenderState {
public:
    explicit RecordingRenderState(CallLog log);
    ~RecordingRenderState() override;

    void setDepthTest(ZylGraphics::CompareFunction function) override;
    void setAlphaTest(ZylGraphics::CompareFunction function) override;
    void setAlphaTestValue(float value) override;
    void setBlendMode(ZylGraphics::BlendMode mode) override;
    void setBlendModeAlpha(ZylGraphics::BlendMode mode) override;
    void setCullMode(ZylGraphics::CullMode mode) override;
    void setDepthBias(int bias) override;
    void setDepthWrite(bool enabled) override;
    void setWireframe(bool enabled) override;

    std::string label;
    ZylGraphics::CompareFunction depthTest = ZylGraphics::CompareLessEqual;
    ZylGraphics::CompareFunction alphaTest = ZylGraphics::CompareAlwaysPass;
    float alphaTestValue = 0.0f;
    ZylGraphics::BlendMode blendMode = ZylGraphics::BlendNone;
    ZylGraphics::BlendMode blendModeAlpha = ZylGraphics::BlendNone;
    ZylGraphics::CullMode cullMode = ZylGraphics::CullBack;
    int depthBias = 0;
    bool depthWrite = true;
    bool wireframe = false;

private:
    CallLog mLog;
};

class RecordingSamplerState : public ZylGraphics::SamplerState {
public:
    explicit RecordingSamplerState(CallLog log);
    ~RecordingSamplerState() override;

    void setFilter(ZylGraphics::TextureFilterMode mode) override;
    void setAddressMode(ZylGraphics::TextureAddressMode mode) override;
    void setMipmaps(bool enabled) override;

    std::string label;
    ZylGraphics::TextureFilterMode filter = ZylGraphics::TextureFilterLinear;
    ZylGraphics::TextureAddressMode addressMode = ZylGraphics::TextureAddressRepeat;
    bool mipmaps = true;

private:
    CallLog mLog;
};

class RecordingRenderer : public ZylGraphics::Renderer {
public:
    RecordingRenderer();
    ~RecordingRenderer() override;

    using ZylGraphics::Renderer::onWindowResized;
    using ZylGraphics::Renderer::render;
    using ZylGraphics::Renderer::setupQuadBuffer;

    /// The calls since the last `clearCalls`, oldest first.
    const std::vector<std::string>& calls() const { return *mLog; }
    void clearCalls() { mLog->clear(); }
    const CallLog& log() const { return mLog; }
    /// Calls that begin with the prefix, in order.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;

    void update(float delta) override;
    void onWindowResized(int width, int height) override;
    bool getRightHandedCoordinates() override { return rightHanded; }
    ZylGraphics::ShaderProfile getShaderProfile() override { return shaderProfile; }
    std::string getDeviceName() override { return "Recording device"; }
    void setCamera(const ZylEngine::Math::Rectangle& rectangle) override;
    void setClippingRectangle(const ZylEngine::Math::Rectangle& rectangle) override;
    void setVertexDeclaration(ZylGraphics::VertexDeclaration* declaration) override;
    void setVertexBuffer(ZylGraphics::VertexBuffer* buffer) override;
    void setInstanceBuffer(ZylGraphics::VertexBuffer* buffer) override;
    void setInstanceCount(int count) override;
    void setRenderIteration(int iteration) override;
    void setIndexBuffer(ZylGraphics::IndexBuffer* buffer) override;
    void setClearColor(const ZylEngine::Math::Color& color) override;
    void setDepthBuffer(ZylGraphics::DepthBuffer* buffer) override;
    void setRenderTarget(int index, ZylGraphics::Texture* texture, int surface, bool unbindOthers) override;
    void setRenderState(ZylGraphics::RenderState* state) override;
    void setProgram(ZylGraphics::Program* program) override;
    void open(const ZylGraphics::DisplayMode& mode, const std::string& title, void* icon, bool create,
              const ZylEngine::Math::Vector2& position, bool flag1, bool flag2) override;
    void close() override;
    void copyDirect(ZylGraphics::DepthBuffer* from, ZylGraphics::DepthBuffer* to) override;
    void copyDirect(ZylGraphics::Texture* from, ZylGraphics::Texture* to) override;
    void clear(int flags) override;
    void begin() override;
    void end() override;
    void present() override;
    void render(const ZylGraphics::RenderOp& op) override;

    ZylGraphics::VertexBuffer* createVertexBuffer() override;
    ZylGraphics::IndexBuffer* createIndexBuffer() override;
    ZylGraphics::VertexDeclaration* createVertexDeclaration() override;
    ZylGraphics::Program* createProgram() override;
    ZylGraphics::Texture* createTexture() override;
    ZylGraphics::DepthBuffer* createDepthBuffer() override;
    ZylGraphics::RenderState* createRenderState() override;
    ZylGraphics::SamplerState* createSamplerState() override;

    bool rightHanded = true;
    ZylGraphics::ShaderProfile shaderProfile = ZylGraphics::ShaderProfile3_0;

private:
    CallLog mLog;
};

/// Scripts failures of `RecordingTexture::initialize`: the next `count` calls that ask for the
/// format log "<label>.initialize failed(...)" and throw instead of initialising. A new
/// recording environment forgets what is left of the script.
void failTextureInitialize(ZylGraphics::PixelFormat format, int count = 1);

/// Registers the recording texture and program as the resource classes "Texture" and
/// "Program" with the class factory of the current core.
void registerRecordingResources();

/// A core with log, message, class-factory and resource-manager services (the recording
/// resources registered), a buffer manager and a recording renderer; torn down in reverse.
class RecordingEnvironment {
public:
    RecordingEnvironment();
    ~RecordingEnvironment();
    RecordingEnvironment(const RecordingEnvironment&) = delete;
    RecordingEnvironment& operator=(const RecordingEnvironment&) = delete;

    ZylEngine::Core& core() { return *mCore; }
    ZylGraphics::BufferManager& buffers() { return *mBuffers; }
    RecordingRenderer& renderer() { return *mRenderer; }
    ZylEngine::Services::MessageService& messages();
    ZylEngine::Services::ResourceManager& resources();

private:
    std::unique_ptr<ZylEngine::Core> mCore;
    ZylEngine::Tools::RefPointer<ZylGraphics::BufferManager> mBuffers;
    ZylEngine::Tools::RefPointer<RecordingRenderer> mRenderer;
};

} // namespace RecordingTest
