/*
 * Implements a renderer without a device, whose objects write their calls as text lines into a
 * shared log that tests compare. RecordingRenderer owns a log and hands it to what its create
 * methods make; objects from the class factory take the current log, set by the renderer
 * constructed last. Objects register a label such as "vb1" under their address, and renderer calls
 * name their arguments through that table. The tables are unlocked globals, so use from one thread
 * is assumed. RecordingEnvironment starts core, services, buffer manager and renderer in that
 * order and stops them in reverse.
 */
#include "RecordingRenderer.h"

#include <charconv>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"

using namespace ZylGraphics;
using namespace ZylEngine::Math;

namespace RecordingTest {

namespace {
// Shared with the newest renderer, and used by objects that are constructed without being given a
// log.
CallLog gCurrentLog;
// Nothing resets these counters, so numbering goes on across environments in one process and the
// first buffer of a later test need not be "vb1".
std::map<std::string, int> gLabelCounters;
// Keys are addresses of the graphics base class part of an object, as that is the pointer type the
// renderer receives.
std::map<const void*, std::string> gLabels;
// Maps a pixel format to the number of initialize calls that are still to fail.
std::map<int, int> gFailingFormats;

CallLog logOrCurrent(CallLog log)
{
    if (log)
        return log;
    if (!gCurrentLog)
        gCurrentLog = std::make_shared<std::vector<std::string>>();
    // Without a renderer a log is made on first use and then shared by later callers, until a new
    // renderer replaces it.
    return gCurrentLog;
}

void add(const CallLog& log, const std::string& call)
{
    // An object built with a null log works normally but records nothing.
    if (log)
        log->push_back(call);
}

std::string num(float v)
{
    char text[32];
    // Gives the shortest text that reads back as the same float, independent of the locale: 1.0f
    // becomes "1" and 0.5f becomes "0.5". No terminator is written, hence the end pointer below.
    auto result = std::to_chars(text, text + sizeof(text), v);
    return std::string(text, result.ptr);
}

std::string num(int v) { return std::to_string(v); }
std::string flag(bool v) { return v ? "true" : "false"; }

std::string rect(const Rectangle& r)
{
    return num(r.left) + "," + num(r.top) + "," + num(r.right) + "," + num(r.bottom);
}

std::string labelled(const void* self, const std::string& kind)
{
    std::string label = nextLabel(kind);
    gLabels[self] = label;
    return label;
}

// Has to run on destruction, because a later object may get the same address and would otherwise
// be described by the old label.
void forget(const void* self) { gLabels.erase(self); }
} // namespace

CallLog currentLog() { return logOrCurrent(nullptr); }

std::string nextLabel(const std::string& kind)
{
    // Each kind counts by itself and starts at 1: "vb1", "vb2", "ib1".
    return kind + std::to_string(++gLabelCounters[kind]);
}

std::string describe(const void* object)
{
    if (!object)
        return "null";
    // The lookup needs the exact address that was registered. An object unknown to the table, for
    // instance one already destroyed, gives "?".
    auto it = gLabels.find(object);
    return it == gLabels.end() ? "?" : it->second;
}

// Buffers

RecordingVertexBuffer::RecordingVertexBuffer(CallLog log)
    : label(labelled(static_cast<const VertexBuffer*>(this), "vb")), mLog(std::move(log)) {}

RecordingVertexBuffer::~RecordingVertexBuffer()
{
    // The log is held by shared pointer, so a buffer that outlives its renderer can still record
    // its end.
    add(mLog, "~" + label);
    forget(static_cast<const VertexBuffer*>(this));
}

// Release and restore are merely logged; the contents stay, unlike in free.
void RecordingVertexBuffer::releaseResource() { add(mLog, label + ".release"); }
void RecordingVertexBuffer::restoreResource() { add(mLog, label + ".restore"); }

// Hands out the test-side storage itself, so writes show up in data at once. The pointer holds
// until create or free changes the storage, and create must have run for there to be room. The
// mode has no effect beyond the log.
void* RecordingVertexBuffer::lock(LockMode mode)
{
    add(mLog, label + ".lock(" + num(int(mode)) + ")");
    locked = true;
    ++lockCount;
    return data.data();
}

void RecordingVertexBuffer::unlock()
{
    add(mLog, label + ".unlock");
    locked = false;
    ++unlockCount;
}

void RecordingVertexBuffer::create()
{
    add(mLog, label + ".create(" + num(int(getVertexSize())) + "," + num(int(getVertexCount())) + ")");
    // Sized from the base class's vertex size and count and filled with zeros, so bytes that were
    // not written read as 0.
    data.assign(size_t(getSizeInBytes()), 0);
}

void RecordingVertexBuffer::free()
{
    add(mLog, label + ".free");
    data.clear();
}

RecordingIndexBuffer::RecordingIndexBuffer(CallLog log)
    : label(labelled(static_cast<const IndexBuffer*>(this), "ib")), mLog(std::move(log)) {}

RecordingIndexBuffer::~RecordingIndexBuffer()
{
    add(mLog, "~" + label);
    forget(static_cast<const IndexBuffer*>(this));
}

void* RecordingIndexBuffer::lock(LockMode mode)
{
    add(mLog, label + ".lock(" + num(int(mode)) + ")");
    locked = true;
    // As with vertex buffers, this is the live storage and is sized by create.
    return data.data();
}

void RecordingIndexBuffer::unlock()
{
    add(mLog, label + ".unlock");
    locked = false;
}

void RecordingIndexBuffer::releaseResource() { add(mLog, label + ".release"); }
void RecordingIndexBuffer::restoreResource() { add(mLog, label + ".restore"); }

void RecordingIndexBuffer::create()
{
    add(mLog, label + ".create(" + num(int(getIndexCount())) + ")");
    data.assign(size_t(getSizeInBytes()), 0);
}

void RecordingIndexBuffer::free()
{
    add(mLog, label + ".free");
    data.clear();
}

RecordingDepthBuffer::RecordingDepthBuffer(CallLog log)
    : label(labelled(static_cast<const DepthBuffer*>(this), "db")), mLog(std::move(log)) {}

RecordingDepthBuffer::~RecordingDepthBuffer()
{
    add(mLog, "~" + label);
    forget(static_cast<const DepthBuffer*>(this));
}

void RecordingDepthBuffer::recreate() { add(mLog, label + ".recreate(" + num(getWidth()) + "," + num(getHeight()) + ")"); }
void RecordingDepthBuffer::releaseResource() { add(mLog, label + ".release"); }
void RecordingDepthBuffer::restoreResource() { add(mLog, label + ".restore"); }

RecordingVertexDeclaration::RecordingVertexDeclaration(CallLog log)
    : label(labelled(static_cast<const VertexDeclaration*>(this), "decl")), mLog(std::move(log)) {}

RecordingVertexDeclaration::~RecordingVertexDeclaration()
{
    add(mLog, "~" + label);
    forget(static_cast<const VertexDeclaration*>(this));
}

void RecordingVertexDeclaration::addComponent(int stream, VertexComponentSemantic semantic, VertexComponentType type,
                                              int offset, int index)
{
    // The base keeps the real layout, from which callers get values such as the vertex size. It
    // runs first, so a component it rejects by throwing leaves no line in the log.
    VertexDeclaration::addComponent(stream, semantic, type, offset, index);
    add(mLog, label + ".addComponent(" + num(stream) + "," + num(int(semantic)) + "," + num(int(type)) + "," +
                  num(offset) + "," + num(index) + ")");
}

void RecordingVertexDeclaration::clear()
{
    VertexDeclaration::clear();
    add(mLog, label + ".clear");
}

// Resources

RecordingTexture::RecordingTexture() : RecordingTexture(currentLog()) {}

RecordingTexture::RecordingTexture(CallLog log)
    : label(labelled(static_cast<const Texture*>(this), "tex")), mLog(std::move(log)) {}

RecordingTexture::~RecordingTexture()
{
    add(mLog, "~" + label);
    forget(static_cast<const Texture*>(this));
}

// The class factory passes no log, so the texture joins the current one. A renderer should exist
// by then if the calls are to appear in its log.
void* RecordingTexture::factory(const ZylEngine::Tools::ValueMap&)
{
    return new RecordingTexture();
}

// Replaces any earlier count for the format; 0 lifts the failure.
void failTextureInitialize(PixelFormat format, int count) { gFailingFormats[int(format)] = count; }

void RecordingTexture::initialize(int width, int height, int levels, int usage, PixelFormat format, TextureType type)
{
    auto failing = gFailingFormats.find(int(format));
    // With a count of 2, the first two calls for the format throw and the third succeeds. The
    // throw comes before the base call, so a failed texture keeps its earlier size and format.
    if (failing != gFailingFormats.end() && failing->second > 0) {
        --failing->second;
        add(mLog, label + ".initialize failed(" + num(width) + "," + num(height) + "," + num(levels) + "," +
                      num(usage) + "," + num(int(format)) + "," + num(int(type)) + ")");
        throw ZylEngine::Exception("The device cannot make a texture of format " + num(int(format)));
    }
    Texture::initialize(width, height, levels, usage, format, type);
    add(mLog, label + ".initialize(" + num(width) + "," + num(height) + "," + num(levels) + "," + num(usage) + "," +
                  num(int(format)) + "," + num(int(type)) + ")");
}

void RecordingTexture::upload(Image& image, bool defaultUsage)
{
    // Keeps a copy of the image for save to hand back.
    uploadedImage = image;
    add(mLog, label + ".upload(" + flag(defaultUsage) + ")");
}

void RecordingTexture::save(Image& image)
{
    // Returns the last upload. A texture that never had one, such as a render target, yields
    // transparent black of its own size at 4 bytes per pixel: 2 x 2 gives 16 zero bytes.
    if (uploadedImage.getWidth() > 0 && uploadedImage.getHeight() > 0) {
        image = uploadedImage;
    } else {
        std::vector<unsigned char> cleared(size_t(getWidth()) * size_t(getHeight()) * 4, 0);
        image.setData(cleared.data(), getWidth(), getHeight(), 1, PixelFormat::RGBA8);
    }
}

void RecordingTexture::generateMipMaps() { add(mLog, label + ".generateMipMaps"); }

RecordingProgram::RecordingProgram() : RecordingProgram(currentLog()) {}

RecordingProgram::RecordingProgram(CallLog log)
    : label(labelled(static_cast<const Program*>(this), "prog")), mLog(std::move(log)) {}

RecordingProgram::~RecordingProgram()
{
    add(mLog, "~" + label);
    forget(static_cast<const Program*>(this));
}

void* RecordingProgram::factory(const ZylEngine::Tools::ValueMap&)
{
    return new RecordingProgram();
}

int RecordingProgram::addParameter(const std::string& name)
{
    // The position in this list is the parameter's index. A repeated name gets a second slot, but
    // getParameterIndex finds the first.
    parameterNames.push_back(name);
    return int(parameterNames.size()) - 1;
}

void RecordingProgram::store(int index, const std::string& kind, const std::string& text)
{
    // Setters for an index that does not exist are dropped without a trace in the values or the
    // log, including the -1 of an unknown name.
    if (index < 0 || index >= int(parameterNames.size()))
        return;
    // Values are kept by name and overwritten, so the map holds the latest one while the log holds
    // the history: "prog1.setFloat(alpha,0.5)".
    values[parameterNames[size_t(index)]] = text;
    add(mLog, label + "." + kind + "(" + parameterNames[size_t(index)] + "," + text + ")");
}

void RecordingProgram::setInt(int index, int value) { store(index, "setInt", num(value)); }
void RecordingProgram::setBool(int index, int value) { store(index, "setBool", num(value)); }
void RecordingProgram::setFloat(int index, float value) { store(index, "setFloat", num(value)); }

void RecordingProgram::setFloatArray(int index, int count, const float* v)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        // Separates elements by single spaces, with none in front: 1 and 0.5 become "1 0.5".
        if (i)
            text += ' ';
        text += num(v[i]);
    }
    store(index, "setFloatArray", text);
}

void RecordingProgram::setMatrix4(int index, const Matrix& value)
{
    // The log just says "matrix", so the value is kept here for tests to check. The index test is
    // repeated because store makes its own check too late to protect this access.
    if (index >= 0 && index < int(parameterNames.size()))
        matrices[parameterNames[size_t(index)]] = value;
    store(index, "setMatrix4", "matrix");
}

void RecordingProgram::setMatrix4Array(int index, int count, const Matrix* values)
{
    // Keeps the first matrix alone; the count test guards against reading from an empty array.
    if (index >= 0 && index < int(parameterNames.size()) && count > 0)
        matrices[parameterNames[size_t(index)]] = values[0];
    store(index, "setMatrix4Array", num(count));
}

void RecordingProgram::setSamplerState(int index, SamplerState* state, Texture* texture)
{
    // Shows the two labels in order, such as "ss1 tex2", or "null" for one that is not set.
    store(index, "setSamplerState", describe(state) + " " + describe(texture));
}

void RecordingProgram::setVector2(int index, const Vector2& v) { store(index, "setVector2", num(v.x) + " " + num(v.y)); }

void RecordingProgram::setVector3(int index, const Vector3& v)
{
    store(index, "setVector3", num(v.x) + " " + num(v.y) + " " + num(v.z));
}

void RecordingProgram::setVector3Array(int index, int count, const Vector3* v)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += ' ';
        // Vectors are written one after another without a mark between them, so two vectors appear
        // as six numbers.
        text += num(v[i].x) + " " + num(v[i].y) + " " + num(v[i].z);
    }
    store(index, "setVector3Array", text);
}

void RecordingProgram::setVector4(int index, const Vector4& v)
{
    store(index, "setVector4", num(v.x) + " " + num(v.y) + " " + num(v.z) + " " + num(v.w));
}

void RecordingProgram::setColor(int index, const Color& c)
{
    store(index, "setColor", num(c.r) + " " + num(c.g) + " " + num(c.b) + " " + num(c.a));
}

bool RecordingProgram::hasParameter(int index) { return index >= 0 && index < int(parameterNames.size()); }

int RecordingProgram::getParameterIndex(const std::string& name)
{
    for (size_t i = 0; i < parameterNames.size(); ++i) {
        if (parameterNames[i] == name)
            return int(i);
    }
    // The value -1 is treated as a missing parameter by hasParameter and by the setters.
    return -1;
}

void RecordingProgram::getParameters(std::vector<std::string>& names)
{
    // Appends to the list, so names the caller already had in it stay.
    names.insert(names.end(), parameterNames.begin(), parameterNames.end());
}

// States

RecordingRenderState::RecordingRenderState(CallLog log)
    : label(labelled(static_cast<const RenderState*>(this), "rs")), mLog(std::move(log)) {}

// Unlike buffers and textures, states leave no line when destroyed.
RecordingRenderState::~RecordingRenderState() { forget(static_cast<const RenderState*>(this)); }

// The setters of both state classes store the latest value for direct checks and log enums as
// their numbers. They do not call a base version.
void RecordingRenderState::setDepthTest(CompareFunction f) { depthTest = f; add(mLog, label + ".setDepthTest(" + num(int(f)) + ")"); }
void RecordingRenderState::setAlphaTest(CompareFunction f) { alphaTest = f; add(mLog, label + ".setAlphaTest(" + num(int(f)) + ")"); }
void RecordingRenderState::setAlphaTestValue(float v) { alphaTestValue = v; add(mLog, label + ".setAlphaTestValue(" + num(v) + ")"); }
void RecordingRenderState::setBlendMode(BlendMode m) { blendMode = m; add(mLog, label + ".setBlendMode(" + num(int(m)) + ")"); }
void RecordingRenderState::setBlendModeAlpha(BlendMode m) { blendModeAlpha = m; add(mLog, label + ".setBlendModeAlpha(" + num(int(m)) + ")"); }
void RecordingRenderState::setCullMode(CullMode m) { cullMode = m; add(mLog, label + ".setCullMode(" + num(int(m)) + ")"); }
void RecordingRenderState::setDepthBias(int b) { depthBias = b; add(mLog, label + ".setDepthBias(" + num(b) + ")"); }
void RecordingRenderState::setDepthWrite(bool e) { depthWrite = e; add(mLog, label + ".setDepthWrite(" + flag(e) + ")"); }
void RecordingRenderState::setWireframe(bool e) { wireframe = e; add(mLog, label + ".setWireframe(" + flag(e) + ")"); }

RecordingSamplerState::RecordingSamplerState(CallLog log)
    : label(labelled(static_cast<const SamplerState*>(this), "ss")), mLog(std::move(log)) {}

RecordingSamplerState::~RecordingSamplerState() { forget(static_cast<const SamplerState*>(this)); }

void RecordingSamplerState::setFilter(TextureFilterMode m) { filter = m; add(mLog, label + ".setFilter(" + num(int(m)) + ")"); }
void RecordingSamplerState::setAddressMode(TextureAddressMode m) { addressMode = m; add(mLog, label + ".setAddressMode(" + num(int(m)) + ")"); }
void RecordingSamplerState::setMipmaps(bool e) { mipmaps = e; add(mLog, label + ".setMipmaps(" + flag(e) + ")"); }

// Renderer

RecordingRenderer::RecordingRenderer() : mLog(std::make_shared<std::vector<std::string>>())
{
    // From here on, factory-made objects record into this renderer's log, even if an older
    // renderer is still alive.
    gCurrentLog = mLog;
}

RecordingRenderer::~RecordingRenderer()
{
    // Clears the current log just when it is still this one, so destroying an older renderer
    // leaves a newer one's log in place.
    if (gCurrentLog == mLog)
        gCurrentLog.reset();
}

std::vector<std::string> RecordingRenderer::callsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const std::string& call : *mLog) {
        // A prefix may catch several calls: "setVertex" finds both setVertexDeclaration and
        // setVertexBuffer, while "setVertexBuffer(" is exact. An empty prefix returns the whole
        // log.
        if (call.compare(0, prefix.size(), prefix) == 0)
            out.push_back(call);
    }
    return out;
}

void RecordingRenderer::update(float delta) { add(mLog, "update(" + num(delta) + ")"); }
void RecordingRenderer::onWindowResized(int width, int height) { add(mLog, "onWindowResized(" + num(width) + "," + num(height) + ")"); }
void RecordingRenderer::setCamera(const Rectangle& r) { add(mLog, "setCamera(" + rect(r) + ")"); }
void RecordingRenderer::setClippingRectangle(const Rectangle& r) { add(mLog, "setClippingRectangle(" + rect(r) + ")"); }
void RecordingRenderer::setVertexDeclaration(VertexDeclaration* d) { add(mLog, "setVertexDeclaration(" + describe(d) + ")"); }
void RecordingRenderer::setVertexBuffer(VertexBuffer* b) { add(mLog, "setVertexBuffer(" + describe(b) + ")"); }
void RecordingRenderer::setInstanceBuffer(VertexBuffer* b) { add(mLog, "setInstanceBuffer(" + describe(b) + ")"); }
void RecordingRenderer::setInstanceCount(int count) { add(mLog, "setInstanceCount(" + num(count) + ")"); }

void RecordingRenderer::setRenderIteration(int iteration)
{
    Renderer::setRenderIteration(iteration);
    add(mLog, "setRenderIteration(" + num(iteration) + ")");
}

void RecordingRenderer::setIndexBuffer(IndexBuffer* b) { add(mLog, "setIndexBuffer(" + describe(b) + ")"); }

void RecordingRenderer::setClearColor(const Color& c)
{
    add(mLog, "setClearColor(" + num(c.r) + "," + num(c.g) + "," + num(c.b) + "," + num(c.a) + ")");
}

void RecordingRenderer::setDepthBuffer(DepthBuffer* b) { add(mLog, "setDepthBuffer(" + describe(b) + ")"); }

void RecordingRenderer::setRenderTarget(int index, Texture* texture, int surface, bool unbindOthers)
{
    // Logged before the base call, so anything the base records in turn comes after this line. The
    // base still runs to keep its own account of the targets.
    add(mLog, "setRenderTarget(" + num(index) + "," + describe(texture) + "," + num(surface) + "," +
                  flag(unbindOthers) + ")");
    Renderer::setRenderTarget(index, texture, surface, unbindOthers);
}

void RecordingRenderer::setRenderState(RenderState* s) { add(mLog, "setRenderState(" + describe(s) + ")"); }
void RecordingRenderer::setProgram(Program* p) { add(mLog, "setProgram(" + describe(p) + ")"); }

void RecordingRenderer::open(const DisplayMode& mode, const std::string& title, void* icon, bool create,
                             const Vector2& position, bool flag1, bool flag2)
{
    Renderer::open(mode, title, icon, create, position, flag1, flag2);
    // Written after the base call, so a base that throws leaves no "open" line. The two flags and
    // the icon are not part of the text.
    add(mLog, "open(" + num(mode.width) + "x" + num(mode.height) + "," + flag(mode.fullscreen) + "," +
                  num(mode.multisamples) + "," + title + "," + num(position.x) + "," + num(position.y) + ")");
    // Runs last, so whatever buffer calls it causes follow the "open" line.
    setupQuadBuffer();
}

void RecordingRenderer::close() { add(mLog, "close"); }
void RecordingRenderer::copyDirect(DepthBuffer* from, DepthBuffer* to) { add(mLog, "copyDirect(" + describe(from) + "," + describe(to) + ")"); }
void RecordingRenderer::copyDirect(Texture* from, Texture* to) { add(mLog, "copyDirect(" + describe(from) + "," + describe(to) + ")"); }
void RecordingRenderer::clear(int flags) { add(mLog, "clear(" + num(flags) + ")"); }

void RecordingRenderer::begin()
{
    Renderer::begin();
    add(mLog, "begin");
}

void RecordingRenderer::end() { add(mLog, "end"); }
void RecordingRenderer::present() { add(mLog, "present"); }

void RecordingRenderer::render(const RenderOp& op)
{
    // The order is vertex start and count, index start and count, submaterial, indexed, primitive
    // type. An indexed cube with 24 vertices and 36 indices begins "render(0,24,0,36,0,true,".
    // Subclasses may extend this line, so it must be the last one added here.
    add(mLog, "render(" + num(op.vertexStart) + "," + num(op.vertexCount) + "," + num(op.indexStart) + "," +
                  num(op.indexCount) + "," + num(op.subMaterialIndex) + "," + flag(op.indexed) + "," +
                  num(int(op.primitiveType)) + ")");
}

// The create methods return new objects that share this renderer's log. The caller must take
// ownership of the raw pointer.
VertexBuffer* RecordingRenderer::createVertexBuffer() { return new RecordingVertexBuffer(mLog); }
IndexBuffer* RecordingRenderer::createIndexBuffer() { return new RecordingIndexBuffer(mLog); }
VertexDeclaration* RecordingRenderer::createVertexDeclaration() { return new RecordingVertexDeclaration(mLog); }
Program* RecordingRenderer::createProgram() { return new RecordingProgram(mLog); }
Texture* RecordingRenderer::createTexture() { return new RecordingTexture(mLog); }
DepthBuffer* RecordingRenderer::createDepthBuffer() { return new RecordingDepthBuffer(mLog); }
RenderState* RecordingRenderer::createRenderState() { return new RecordingRenderState(mLog); }
SamplerState* RecordingRenderer::createSamplerState() { return new RecordingSamplerState(mLog); }

void registerRecordingResources()
{
    // Needs the ClassFactory service to be in place already. Afterwards, resources asked for as
    // "Texture" or "Program" are the recording kinds.
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    factory.addClass<RecordingTexture>("Texture", "RefCounted,Resource");
    factory.addClass<RecordingProgram>("Program", "RefCounted,Resource");
}

RecordingEnvironment::RecordingEnvironment()
{
    // The planned failures are global, so those left over from an earlier test must go before this
    // one creates textures.
    gFailingFormats.clear();
    mCore.reset(new ZylEngine::Core("RenderTest"));
    mCore->addService("LogService", new ZylEngine::Services::LogService());
    mCore->addService("MessageService", new ZylEngine::Services::MessageService());
    mCore->addService("ClassFactory", new ZylEngine::Services::ClassFactory());
    mCore->addService("ResourceManager", new ZylEngine::Services::ResourceManager());
    // Must follow the services, since it reaches the class factory through its global accessor.
    registerRecordingResources();
    mBuffers = new BufferManager();
    mRenderer = new RecordingRenderer();
}

RecordingEnvironment::~RecordingEnvironment()
{
    // Releases in reverse order of construction, so the renderer and the buffer manager let go
    // while the core and its services still exist.
    mRenderer.release();
    mBuffers.release();
    mCore.reset();
}

ZylEngine::Services::MessageService& RecordingEnvironment::messages()
{
    // The cast to a reference throws std::bad_cast if the service under this name has another
    // type.
    return dynamic_cast<ZylEngine::Services::MessageService&>(*mCore->getService("MessageService"));
}

ZylEngine::Services::ResourceManager& RecordingEnvironment::resources()
{
    return dynamic_cast<ZylEngine::Services::ResourceManager&>(*mCore->getService("ResourceManager"));
}

} // namespace RecordingTest
