/*
 * Turns a program text with vertex and fragment sections into Direct3D 9 shaders and lets callers
 * set their constants by index. A load first drops the old shaders, then parses the text with its
 * includes into two code strings, compiles each one that isn't empty and finally merges the
 * constants of both into one parameter list. The setters take an index into that list and write
 * through the constant tables kept from compilation, so an index holds only until the next load.
 * Releasing the program empties shaders, tables and list together, because the list's handles
 * belong to the tables.
 */
#include "ZylD3D9Renderer/HLSLProgram.h"

#include <algorithm>
#include <cstring>

#include "ZylD3D9Renderer/D3D9Renderer.h"
#include "ZylD3D9Renderer/D3D9States.h"
#include "ZylD3D9Renderer/D3D9Texture.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/StringTools.h"

namespace ZylD3D9Renderer {

namespace {

constexpr int kNoSection = 0, kVertexSection = 1, kFragmentSection = 2;
// Counts the outermost text as well, so includes can nest 31 levels below it.
constexpr size_t kMaxIncludeDepth = 32;
// Limits the includes of one whole parse, nested or not, which also bounds files that fan out
// widely without nesting deeply.
constexpr size_t kMaxIncludes = 4096;
// 16u << 20 is 16,777,216 bytes, shared by the vertex and fragment code together.
constexpr size_t kMaxCodeBytes = 16u << 20;

// Takes the pointer by reference so that it ends up null; a second call on the same pointer then
// does nothing, and a later null test tells whether the object exists.
template <class T>
void releaseAndClear(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Logging is optional here: with no Core or no log service the text is dropped and the caller
// carries on.
void logEvent(const std::string& text)
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    if (auto* log = core ? dynamic_cast<ZylEngine::Services::LogService*>(core->findService("LogService")) : nullptr)
        log->write(text, ZylEngine::Services::Event, "", "", "");
}

std::string lowerCase(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 would give where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Keeps empty parts: "a\nb\n" split at "\n" gives "a", "b" and "", and an empty text gives one
// empty part. The separator must not be empty, since the search would then never move forward.
std::vector<std::string> splitAt(const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + separator.size();
    }
}

// The parser's callback for reading an include. The second argument is the parser's context
// pointer, which this version has no use for.
std::string openThroughResourceManager(const std::string& name, void*)
{
    auto* resources = dynamic_cast<ZylEngine::Services::ResourceManager*>(
        ZylEngine::Core::Get().getService("ResourceManager"));
    ZylEngine::Tools::RefPointer<ZylEngine::Base::Stream> stream(resources->getResourceStream(name));
    if (!stream)
        throw ZylEngine::Exception("Program include not found: " + name);
    return stream->readContentsIntoString();
}

} // namespace

// ---- Source format ----

void HLSLSourceParser::parse(const std::string& text, const std::string& name)
{
    // The outermost name counts as open from the start, so a file that includes itself is caught
    // at its first include. The two code strings are added to, not reset, which is why each load
    // makes a new parser.
    mOpenFiles.assign(1, name);
    mIncludes = 0;
    parseText(text, kNoSection);
}

// Reads line by line and calls itself for each include. The section is passed by value: an
// included text starts in the section of the line that includes it, but a header inside it has no
// effect on the including text once the call returns.
void HLSLSourceParser::parseText(const std::string& text, int section)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // Trimming also takes off the '\r' of Windows line ends, so the header comparison below
        // sees the bare text.
        const std::string line = ZylEngine::Tools::TrimString(text.substr(start, end - start), " \t\r\n");
        start = end + 1;
        if (line.empty())
            continue;
        // Only an include with a name is handled here. Other directives, such as #define, fall
        // through and are kept as shader code, while a lone '#' is dropped.
        if (line[0] == '#') {
            const auto tokens = ZylEngine::Tools::TokenizeString(line.substr(1), " \r\t\n");
            if (tokens.empty())
                continue;
            if (tokens[0] == "include" && tokens.size() >= 2) {
                const std::string& name = tokens[1];
                // Mended: an include that leads back to a file still being read, or nesting
                // without end, is an error instead of a stack overflow.
                if (std::find(mOpenFiles.begin(), mOpenFiles.end(), name) != mOpenFiles.end())
                    throw ZylEngine::Exception("Program include cycle: " + name);
                if (mOpenFiles.size() >= kMaxIncludeDepth || ++mIncludes > kMaxIncludes)
                    throw ZylEngine::Exception("Program includes nested too deeply: " + name);
                const std::string included = mOpen(name, mContext);
                // The name stays on the list only while its text is being read. Two includes of
                // the same file one after the other are therefore allowed, and its text is added
                // twice.
                mOpenFiles.push_back(name);
                parseText(included, section);
                mOpenFiles.pop_back();
                continue;
            }
        }
        const std::string lower = lowerCase(line);
        // The header has to be the whole trimmed line, in any letter case. A section may be opened
        // again later, and its lines are then appended to what it already holds.
        if (lower == "[vertexcode:hlsl]") {
            section = kVertexSection;
            continue;
        }
        if (lower == "[fragmentcode:hlsl]") {
            section = kFragmentSection;
            continue;
        }
        // Reached by any line of content ahead of the first header, even a shader comment; blank
        // lines and includes may come before it.
        if (section == kNoSection)
            throw ZylEngine::Exception("No vertex or fragment code section defined in stream");
        std::string& code = section == kVertexSection ? vertexCode : fragmentCode;
        if (vertexCode.size() + fragmentCode.size() + line.size() > kMaxCodeBytes)
            throw ZylEngine::Exception("Program source too large");
        // Blank lines are gone and includes are expanded by now, so line numbers reported by the
        // compiler count lines of this gathered code, not of the source file.
        code += line + "\n";
    }
}

// ---- Program ----

HLSLProgram::HLSLProgram(D3D9Renderer* renderer, IDirect3DDevice9* device) : mDevice(device), mRenderer(renderer) {}

HLSLProgram::~HLSLProgram() { releaseProgram(); }

// The result loses its type on the way out, so the caller must cast it back to exactly the pointer
// type that createProgram returns.
void* HLSLProgram::factory(const ZylEngine::Tools::ValueMap&)
{
    ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get();
    if (!renderer)
        throw ZylEngine::Exception("No renderer for an HLSL program");
    return renderer->createProgram();
}

// Runs before each load and on destruction. The parameter list has to go along with the tables, as
// its handles mean nothing once their table is released.
void HLSLProgram::releaseProgram()
{
    releaseAndClear(mVertexConstants);
    releaseAndClear(mVertexShader);
    releaseAndClear(mPixelConstants);
    releaseAndClear(mPixelShader);
    mParameters.clear();
}

void HLSLProgram::_loadStream(ZylEngine::Base::Stream* stream, void*, bool)
{
    ZylEngine::Platform::Timer timer;
    // Released before anything is read, so a load that throws doesn't leave the previous program
    // in use. It also makes the shader and table pointers null before the compile calls write new
    // ones into them.
    releaseProgram();
    HLSLSourceParser parser(&openThroughResourceManager, nullptr);
    parser.parse(stream->readContentsIntoString(), getResourceID());
    // Only compile errors are logged here before being passed on; an exception from parsing goes
    // straight to the caller.
    try {
        if (!parser.vertexCode.empty())
            compileVertex(parser.vertexCode);
        if (!parser.fragmentCode.empty())
            compilePixel(parser.fragmentCode);
    } catch (const ZylEngine::Exception& error) {
        logEvent("Error compiling program " + getResourceID() + " - " + error.what());
        throw;
    }
    // Needs both compilations finished, since it reads the constant tables they fill. A section
    // without code leaves its table null and adds no parameters.
    buildParameters();
    logEvent("   Program compiled: " + getResourceID() + " - " +
             ZylEngine::Tools::FloatToString(float(timer.getDeltaSeconds()), 6) + " seconds.");
}

// Compiles the entry point "main" for the highest vertex profile the device reports. The same call
// fills mVertexConstants, through which the setters later reach the shader.
void HLSLProgram::compileVertex(const std::string& code)
{
    ID3DXBuffer* compiled = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT result = D3DXCompileShader(code.c_str(), UINT(code.size()), nullptr, nullptr, "main",
                                             D3DXGetVertexShaderProfile(mDevice), 0, &compiled, &errors,
                                             &mVertexConstants);
    if (FAILED(result)) {
        // The message is copied out before its buffer is released; the exception below is built
        // from the copy.
        std::string text = errors ? std::string(static_cast<const char*>(errors->GetBufferPointer())) : "";
        releaseAndClear(errors);
        releaseAndClear(compiled);
        if (text.empty())
            throw ZylEngine::Exception("Unknown HLSL compiler error");
        throw ZylEngine::Exception("HLSL vertex code error: '" + text + "'");
    }
    // A successful compile may still return a buffer, with warnings, so it is released on this
    // path too.
    releaseAndClear(errors);
    const HRESULT created = mDevice->CreateVertexShader(static_cast<const DWORD*>(compiled->GetBufferPointer()),
                                                        &mVertexShader);
    releaseAndClear(compiled);
    // Mended: a vertex shader the device refuses is an error, not a program without one.
    if (FAILED(created) || !mVertexShader) {
        mVertexShader = nullptr;
        throw ZylEngine::Exception("CreateVertexShader failed!");
    }
}

// Works like compileVertex, but on a compile error it also logs the numbered source. If the device
// refuses the shader, that is logged and the load goes on, where compileVertex throws.
void HLSLProgram::compilePixel(const std::string& code)
{
    ID3DXBuffer* compiled = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT result = D3DXCompileShader(code.c_str(), UINT(code.size()), nullptr, nullptr, "main",
                                             D3DXGetPixelShaderProfile(mDevice), 0, &compiled, &errors,
                                             &mPixelConstants);
    if (FAILED(result)) {
        std::string text = errors ? std::string(static_cast<const char*>(errors->GetBufferPointer())) : "";
        releaseAndClear(errors);
        releaseAndClear(compiled);
        logEvent("Error Compiling Fragment Program. Program Text:");
        const auto lines = splitAt(code, "\n");
        // Numbers start at 1 to match the compiler's. The code ends in a newline, so the split
        // leaves an empty last part, which is skipped: "a\nb\n" logs "1: a" and "2: b".
        for (size_t i = 0; i < lines.size(); ++i)
            if (!(i + 1 == lines.size() && lines[i].empty()))
                logEvent(std::to_string(i + 1) + ": " + ZylEngine::Tools::TrimString(lines[i], "\r"));
        if (text.empty())
            throw ZylEngine::Exception("Unknown HLSL compiler error");
        // Each non-blank line of the compiler's text becomes its own log event; the exception then
        // carries the text in one piece.
        for (const std::string& line : splitAt(text, "\n"))
            if (!ZylEngine::Tools::TrimString(line, "\r").empty())
                logEvent("HLSL fragment code error: '" + ZylEngine::Tools::TrimString(line, "\r") + "'");
        throw ZylEngine::Exception("HLSL fragment code error: '" + text + "'");
    }
    releaseAndClear(errors);
    const HRESULT created = mDevice->CreatePixelShader(static_cast<const DWORD*>(compiled->GetBufferPointer()),
                                                       &mPixelShader);
    releaseAndClear(compiled);
    if (FAILED(created) || !mPixelShader) {
        mPixelShader = nullptr;
        logEvent("CreatePixelShader failed!");
    }
}

// Merges the two tables by name, vertex constants first. If the vertex code uses World and Tint
// and the pixel code Tint and Diffuse, the indices are World 0, Tint 1 and Diffuse 2, and Tint
// holds a handle for each table.
void HLSLProgram::buildParameters()
{
    auto collect = [this](ID3DXConstantTable* table, bool vertex) {
        if (!table)
            return;
        D3DXCONSTANTTABLE_DESC description{};
        table->GetDesc(&description);
        for (UINT i = 0; i < description.Constants; ++i) {
            D3DXHANDLE handle = table->GetConstant(nullptr, i);
            D3DXCONSTANT_DESC constant{};
            // Goes in as the room available, one description, and comes back as the number
            // written.
            UINT count = 1;
            table->GetConstantDesc(handle, &constant, &count);
            const std::string name = constant.Name ? constant.Name : "";
            auto it = std::find_if(mParameters.begin(), mParameters.end(),
                                   [&](const Parameter& p) { return p.name == name; });
            if (it == mParameters.end()) {
                mParameters.push_back(Parameter{name, nullptr, nullptr});
                // push_back may move the storage and invalidate the iterator, so it is taken anew
                // from the end.
                it = mParameters.end() - 1;
            }
            (vertex ? it->vertexHandle : it->pixelHandle) = handle;
        }
    };
    collect(mVertexConstants, true);
    collect(mPixelConstants, false);
}

// Returns -1 for an unknown name. The setters ignore that value, so a caller may pass the result
// on unchecked.
int HLSLProgram::getParameterIndex(const std::string& name)
{
    for (size_t i = 0; i < mParameters.size(); ++i)
        if (mParameters[i].name == name)
            return int(i);
    return -1;
}

bool HLSLProgram::hasParameter(const std::string& name) const
{
    return std::any_of(mParameters.begin(), mParameters.end(), [&](const Parameter& p) { return p.name == name; });
}

// Appends without clearing, in index order: if names comes in empty, each name's position is its
// parameter index.
void HLSLProgram::getParameters(std::vector<std::string>& names)
{
    for (const Parameter& parameter : mParameters)
        names.push_back(parameter.name);
}

// Common path of the value setters: calls set once for each stage that has the constant, so one
// call updates both shaders when they share a name. An index out of range does nothing. Each
// handle must go with the table it came from, hence the pairs.
template <class Set>
void HLSLProgram::forEachTable(int index, Set set)
{
    if (index < 0 || size_t(index) >= mParameters.size())
        return;
    const Parameter& parameter = mParameters[size_t(index)];
    if (parameter.vertexHandle && mVertexConstants)
        set(mVertexConstants, parameter.vertexHandle);
    if (parameter.pixelHandle && mPixelConstants)
        set(mPixelConstants, parameter.pixelHandle);
}

void HLSLProgram::setInt(int index, int value)
{
    forEachTable(index, [&](ID3DXConstantTable* t, D3DXHANDLE h) { t->SetInt(mDevice, h, value); });
}

void HLSLProgram::setIntArray(int index, int count, const int* values)
{
    forEachTable(index, [&](ID3DXConstantTable* t, D3DXHANDLE h) { t->SetIntArray(mDevice, h, values, UINT(count)); });
}

void HLSLProgram::setBool(int index, int value)
{
    forEachTable(index, [&](ID3DXConstantTable* t, D3DXHANDLE h) { t->SetBool(mDevice, h, value); });
}

void HLSLProgram::setBoolArray(int index, int count, const int* values)
{
    forEachTable(index, [&](ID3DXConstantTable* t, D3DXHANDLE h) { t->SetBoolArray(mDevice, h, values, UINT(count)); });
}

void HLSLProgram::setFloat(int index, float value)
{
    forEachTable(index, [&](ID3DXConstantTable* t, D3DXHANDLE h) { t->SetFloat(mDevice, h, value); });
}

void HLSLProgram::setFloatArray(int index, int count, const float* values)
{
    forEachTable(index, [&](ID3DXConstantTable* t, D3DXHANDLE h) { t->SetFloatArray(mDevice, h, values, UINT(count)); });
}

void HLSLProgram::setMatrix4(int index, const ZylEngine::Math::Matrix& value)
{
    // Checks the size only. The casts here and in setMatrix4Array also rely on both types holding
    // their 16 floats in the same order.
    static_assert(sizeof(ZylEngine::Math::Matrix) == sizeof(D3DXMATRIX));
    forEachTable(index, [&](ID3DXConstantTable* t, D3DXHANDLE h) {
        t->SetMatrix(mDevice, h, reinterpret_cast<const D3DXMATRIX*>(&value));
    });
}

void HLSLProgram::setMatrix4Array(int index, int count, const ZylEngine::Math::Matrix* values)
{
    forEachTable(index, [&](ID3DXConstantTable* t, D3DXHANDLE h) {
        t->SetMatrixArray(mDevice, h, reinterpret_cast<const D3DXMATRIX*>(values), UINT(count));
    });
}

void HLSLProgram::setVector2(int index, const ZylEngine::Math::Vector2& value)
{
    const float v[2] = {value.x, value.y};
    forEachTable(index, [&](ID3DXConstantTable* t, D3DXHANDLE h) { t->SetFloatArray(mDevice, h, v, 2); });
}

// Copies the components into one run of floats, so the result doesn't depend on how Vector2 is
// laid out. The count passed on is in floats: 3 vectors give 6.
void HLSLProgram::setVector2Array(int index, int count, const ZylEngine::Math::Vector2* values)
{
    std::vector<float> packed;
    for (int i = 0; i < count; ++i)
        packed.insert(packed.end(), {values[i].x, values[i].y});
    forEachTable(index,
                 [&](ID3DXConstantTable* t, D3DXHANDLE h) { t->SetFloatArray(mDevice, h, packed.data(), UINT(count * 2)); });
}

void HLSLProgram::setVector3(int index, const ZylEngine::Math::Vector3& value)
{
    const float v[3] = {value.x, value.y, value.z};
    forEachTable(index, [&](ID3DXConstantTable* t, D3DXHANDLE h) { t->SetFloatArray(mDevice, h, v, 3); });
}

void HLSLProgram::setVector3Array(int index, int count, const ZylEngine::Math::Vector3* values)
{
    std::vector<float> packed;
    for (int i = 0; i < count; ++i)
        packed.insert(packed.end(), {values[i].x, values[i].y, values[i].z});
    forEachTable(index,
                 [&](ID3DXConstantTable* t, D3DXHANDLE h) { t->SetFloatArray(mDevice, h, packed.data(), UINT(count * 3)); });
}

void HLSLProgram::setVector4(int index, const ZylEngine::Math::Vector4& value)
{
    const float v[4] = {value.x, value.y, value.z, value.w};
    forEachTable(index, [&](ID3DXConstantTable* t, D3DXHANDLE h) { t->SetFloatArray(mDevice, h, v, 4); });
}

// SetVectorArray counts whole vectors, so count is passed unchanged, unlike the float counts of
// the two- and three-component versions.
void HLSLProgram::setVector4Array(int index, int count, const ZylEngine::Math::Vector4* values)
{
    std::vector<D3DXVECTOR4> packed;
    for (int i = 0; i < count; ++i)
        packed.push_back({values[i].x, values[i].y, values[i].z, values[i].w});
    forEachTable(index,
                 [&](ID3DXConstantTable* t, D3DXHANDLE h) { t->SetVectorArray(mDevice, h, packed.data(), UINT(count)); });
}

void HLSLProgram::setColor(int index, const ZylEngine::Math::Color& value)
{
    // Red, green, blue and alpha arrive in the shader as x, y, z and w; setColorArray keeps the
    // same order.
    const float v[4] = {value.r, value.g, value.b, value.a};
    forEachTable(index, [&](ID3DXConstantTable* t, D3DXHANDLE h) { t->SetFloatArray(mDevice, h, v, 4); });
}

void HLSLProgram::setColorArray(int index, int count, const ZylEngine::Math::Color* values)
{
    std::vector<D3DXVECTOR4> packed;
    for (int i = 0; i < count; ++i)
        packed.push_back({values[i].r, values[i].g, values[i].b, values[i].a});
    forEachTable(index,
                 [&](ID3DXConstantTable* t, D3DXHANDLE h) { t->SetVectorArray(mDevice, h, packed.data(), UINT(count)); });
}

// Binds a texture and its sampling state for a sampler of the pixel shader. A parameter found only
// in the vertex code has no pixel handle and is ignored.
void HLSLProgram::setSamplerState(int index, ZylGraphics::SamplerState* state, ZylGraphics::Texture* texture)
{
    if (index < 0 || size_t(index) >= mParameters.size() || !mParameters[size_t(index)].pixelHandle ||
        !mPixelConstants)
        return;
    // The device addresses textures by sampler register, not by handle or parameter index, so the
    // register is looked up in the table.
    const UINT sampler = mPixelConstants->GetSamplerIndex(mParameters[size_t(index)].pixelHandle);
    // A missing or invalid texture is replaced by the default one, and the sampler state below is
    // applied with that replacement too.
    if (!texture || !texture->getValid()) {
        auto* resources = dynamic_cast<ZylEngine::Services::ResourceManager*>(
            ZylEngine::Core::Get().getService("ResourceManager"));
        texture = dynamic_cast<ZylGraphics::Texture*>(resources->getDefaultResource("Texture"));
    }
    auto* d3d = dynamic_cast<D3D9Texture*>(texture);
    // A texture that isn't a D3D9Texture unbinds the sampler, so nothing from an earlier draw
    // stays bound there.
    mDevice->SetTexture(sampler, d3d ? d3d->getBaseTexture() : nullptr);
    if (auto* samplerState = dynamic_cast<D3D9SamplerState*>(state))
        samplerState->apply(int(sampler), texture, mRenderer, mDevice);
}

} // namespace ZylD3D9Renderer
