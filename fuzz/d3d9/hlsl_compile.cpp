// HLSL compilation as programs ask for it: the first byte picks the profile, the rest is the
// source. What compiles is read back through its constant table.
#include <cstdint>
#include <string>

#include "ZylD3D9/D3DX9.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const profiles[] = {"vs_2_0", "vs_3_0", "ps_2_0", "ps_3_0"};
    const char* profile = profiles[data[0] % 4];
    const std::string source(reinterpret_cast<const char*>(data) + 1, size - 1);
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    ID3DXConstantTable* constants = nullptr;
    const HRESULT result = D3DXCompileShader(source.c_str(), UINT(source.size()), nullptr, nullptr, "main", profile,
                                             0, &code, &errors, &constants);
    if (SUCCEEDED(result) && constants) {
        D3DXCONSTANTTABLE_DESC table{};
        constants->GetDesc(&table);
        for (UINT i = 0; i < table.Constants; ++i) {
            D3DXCONSTANT_DESC description{};
            UINT count = 1;
            D3DXHANDLE handle = constants->GetConstant(nullptr, i);
            constants->GetConstantDesc(handle, &description, &count);
            const float values[16] = {};
            constants->SetFloatArray(nullptr, handle, values, 4);
        }
    }
    if (constants)
        constants->Release();
    if (code)
        code->Release();
    if (errors)
        errors->Release();
    return 0;
}
