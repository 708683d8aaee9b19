#pragma once
// The Direct3D 9 form of the render core's GPU program: a file of HLSL vertex and fragment
// sections compiled at load time, with one parameter list over both constant tables.

#include <string>
#include <vector>

#include "ZylD3D9/D3DX9.h"
#include "ZylGraphics/Render/Program.h"

namespace ZylD3D9Renderer {

class D3D9Renderer;

/// Splits program source into its vertex and fragment code. Lines are trimmed, empty lines
/// dropped; "[vertexcode:hlsl]" / "[fragmentcode:hlsl]" headers (any case) switch the section;
/// "#include name" inserts the named resource's text, read through `open` (which throws when it
/// cannot). Includes that return to a file already being read throw
/// "Program include cycle: " + name; nesting is limited to 32 levels and 4,096 includes, the code
/// to 16 MiB.
class HLSLSourceParser {
public:
    using Opener = std::string (*)(const std::string& name, void* context);
    HLSLSourceParser(Opener open, void* context) : mOpen(open), mContext(context) {}

    void parse(const std::string& text, const std::string& name);

    std::string vertexCode;
    std::string fragmentCode;

private:
    void parseText(const std::string& text, int section);

    Opener mOpen;
    void* mContext;
    std::vector<std::string> mOpenFiles;
    size_t mIncludes = 0;
};

class HLSLProgram : public ZylGraphics::Program {
public:
    struct Parameter {
        std::string name;
        D3DXHANDLE vertexHandle = nullptr;
        D3DXHANDLE pixelHandle = nullptr;
    };

    HLSLProgram(D3D9Renderer* renderer, IDirect3DDevice9* device);
    ~HLSLProgram() override;

    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getClassName() const override { return "Program"; }
    std::string getTypeName() const { return "Program"; }

    void _loadStream(ZylEngine::Base::Stream* stream, void* userData, bool background) override;
    void _finalize(ZylEngine::Base::Stream* stream, void* userData) override {}

    void setInt(int index, int value) override;
    void setIntArray(int index, int count, const int* values) override;
    void setBool(int index, int value) override;
    void setBoolArray(int index, int count, const int* values) override;
    void setFloat(int index, float value) override;
    void setFloatArray(int index, int count, const float* values) override;
    void setMatrix4(int index, const ZylEngine::Math::Matrix& value) override;
    void setMatrix4Array(int index, int count, const ZylEngine::Math::Matrix* values) override;
    void setSamplerState(int index, ZylGraphics::SamplerState* state, ZylGraphics::Texture* texture) override;
    void setVector2(int index, const ZylEngine::Math::Vector2& value) override;
    void setVector2Array(int index, int count, const ZylEngine::Math::Vector2* values) override;
    void setVector3(int index, const ZylEngine::Math::Vector3& value) override;
    void setVector3Array(int index, int count, const ZylEngine::Math::Vector3* values) override;
    void setVector4(int index, const ZylEngine::Math::Vector4& value) override;
    void setVector4Array(int index, int count, const ZylEngine::Math::Vector4* values) override;
    void setColor(int index, const ZylEngine::Math::Color& value) override;
    void setColorArray(int index, int count, const ZylEngine::Math::Color* values) override;
    int getParameterIndex(const std::string& name) override;
    void getParameters(std::vector<std::string>& names) override;
    using ZylGraphics::Program::hasParameter;
    bool hasParameter(const std::string& name) const;

    IDirect3DVertexShader9* getVertexShader() const { return mVertexShader; }
    IDirect3DPixelShader9* getPixelShader() const { return mPixelShader; }
    ID3DXConstantTable* getVertexConstants() const { return mVertexConstants; }
    ID3DXConstantTable* getPixelConstants() const { return mPixelConstants; }
    void releaseProgram();

private:
    void compileVertex(const std::string& code);
    void compilePixel(const std::string& code);
    void buildParameters();
    template <class Set>
    void forEachTable(int index, Set set);

    IDirect3DVertexShader9* mVertexShader = nullptr;
    ID3DXConstantTable* mVertexConstants = nullptr;
    IDirect3DPixelShader9* mPixelShader = nullptr;
    ID3DXConstantTable* mPixelConstants = nullptr;
    IDirect3DDevice9* mDevice;
    D3D9Renderer* mRenderer;
    std::vector<Parameter> mParameters;
};

} // namespace ZylD3D9Renderer
