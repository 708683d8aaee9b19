/*
 * Binds one program to the values of a material and makes it current on the renderer. Setting a
 * program resolves parameter names to program indexes once, so that drawing works with indexes
 * alone. On activation the program is filled from three sources in turn: providers fed by the
 * renderer, the material's cached values, and the samplers. The material's cache must be up to
 * date by then, as nothing here refreshes it.
 */
#include "ZylGraphics/Shading/Pass.h"

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Shading/Shader.h"

using ZylEngine::Tools::Variant;

namespace ZylGraphics {

namespace {

// Gives null when there is no core or no such service; callers then go without automatic
// parameters or scene copy.
GraphicsService* findGraphicsService()
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    if (!core)
        return nullptr;
    return dynamic_cast<GraphicsService*>(core->findService("GraphicsService"));
}

} // namespace

Pass::Pass(Shader* shader) : mShader(shader) {}

Pass::~Pass() = default;

void Pass::setProgram(Program* program)
{
    mProgram = program;
    updateParamIndexes();
}

// A named iteration parameter takes precedence over the fixed count and follows the material's
// value, or the shader's default if the material sets none.
int Pass::getIterationCount(const Material& material) const
{
    if (mIterationParam.empty())
        return mIterationCount;
    return material.getValue(mIterationParam).getAsInteger();
}

bool Pass::isLoaded() const
{
    return mProgram && mProgram->isLoaded();
}

// Throws when the program lacks a parameter or sampler that the pass names, so a mismatch shows up
// here and not while drawing.
void Pass::updateParamIndexes()
{
    if (!mProgram)
        return;
    Program& program = *mProgram;

    for (PassParameterEntry& entry : mParameters) {
        entry.programIndex = program.getParameterIndex(entry.programParameterName);
        if (entry.programIndex < 0)
            throw ZylEngine::Exception("Program '" + program.getResourceID() + "' does not contain parameter '" +
                                       entry.programParameterName + "'");
    }
    for (PassSamplerEntry& entry : mSamplers) {
        entry.programIndex = program.getParameterIndex(entry.programSamplerName);
        if (entry.programIndex < 0)
            throw ZylEngine::Exception("Program '" + program.getResourceID() + "' does not contain sampler '" +
                                       entry.programSamplerName + "'");
    }

    // Old bindings hold indexes of the former program, so they go even if no service is found to
    // supply new ones.
    mAutoBindings.clear();
    GraphicsService* service = findGraphicsService();
    if (!service)
        return;
    std::vector<std::string> names;
    program.getParameters(names);
    for (const std::string& name : names) {
        // Providers are matched by the program's own parameter names; a name without a provider is
        // left to the pass's parameters.
        ProgramParamProvider* provider = service->getParameterProvider(name);
        if (!provider)
            continue;
        const int index = program.getParameterIndex(name);
        if (index >= 0)
            mAutoBindings.emplace_back(provider, index);
    }
}

void Pass::activate(int iteration, Renderer& renderer, const Material& material)
{
    // The render state applies even to a pass without a program.
    renderer.setRenderState(mRenderState.get());
    if (!mProgram) {
        renderer.setProgram(nullptr);
        return;
    }
    setupAutos(renderer);
    // Runs after the automatic parameters, so where both address the same index the material's
    // value is written last.
    setupParams(renderer, material);
    setupSamplers(renderer, material);
    renderer.setProgram(mProgram.get());
}

void Pass::setupAutos(Renderer& renderer)
{
    for (AutoBinding& binding : mAutoBindings)
        binding.first->setParameter(renderer, *mProgram, binding.second);
}

void Pass::setupParams(Renderer& renderer, const Material& material)
{
    Program& program = *mProgram;
    for (const PassParameterEntry& entry : mParameters) {
        const Variant* value = material.getCacheValue(entry.parameterIndex);
        // Null means the cache has no slot for this index; the program's parameter is then left as
        // it was.
        if (!value)
            continue;
        const int index = entry.programIndex;
        switch (value->getType()) {
        case Variant::ValueType::Bool:
            program.setBool(index, value->getBool());
            break;
        case Variant::ValueType::Integer:
            program.setInt(index, value->getInteger());
            break;
        case Variant::ValueType::Float:
            program.setFloat(index, value->getFloat());
            break;
        case Variant::ValueType::Double:
            // Doubles are narrowed to float, so digits beyond float precision are lost.
            program.setFloat(index, float(value->getDouble()));
            break;
        case Variant::ValueType::Vector2:
            program.setVector2(index, value->getVector2());
            break;
        case Variant::ValueType::Vector3:
            program.setVector3(index, value->getVector3());
            break;
        case Variant::ValueType::Vector4:
            program.setVector4(index, value->getVector4());
            break;
        case Variant::ValueType::Quaternion: {
            const ZylEngine::Math::Quaternion& q = value->getQuaternion();
            program.setVector4(index, ZylEngine::Math::Vector4(q.x, q.y, q.z, q.w));
            break;
        }
        case Variant::ValueType::Matrix:
            program.setMatrix4(index, value->getMatrix());
            break;
        case Variant::ValueType::Color:
            program.setColor(index, value->getColor());
            break;
        // Types without a case above, such as strings, are not sent to the program.
        default:
            break;
        }
    }
}

void Pass::setupSamplers(Renderer& renderer, const Material& material)
{
    Texture* copyTexture = nullptr;
    // Remembers that the service was asked even if it had no texture, so it is asked at most once
    // per call, and not at all without a scene-copy sampler.
    bool copyLooked = false;
    for (const PassSamplerEntry& entry : mSamplers) {
        Texture* texture = nullptr;
        if (entry.sceneCopy) {
            if (!copyLooked) {
                GraphicsService* service = findGraphicsService();
                copyTexture = service ? service->getCopyTexture() : nullptr;
                copyLooked = true;
            }
            texture = copyTexture;
        } else {
            texture = material.getCacheTexture(entry.textureIndex);
        }
        mProgram->setSamplerState(entry.programIndex, entry.state.get(), texture);
    }
}

} // namespace ZylGraphics
