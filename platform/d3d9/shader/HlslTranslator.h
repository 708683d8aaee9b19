#pragma once
// Run-time HLSL (shader model 2/3 style) to GLSL 4.50 core translation for the Direct3D 9 layer.
//
// Source -> glslang (HLSL front end, DX9 compatible) -> SPIR-V -> SPIRV-Cross -> GLSL 4.50 core,
// written for separable programs (GL_ARB_separate_shader_objects is core in 4.5).
//
// What the generated GLSL expects from the GL back-end:
//
// * Constants. Every non-sampler uniform of the shader lives in ONE uniform block that mirrors the
//   Direct3D 9 float register file: constant k starts at byte registerIndex * 16, each register is
//   a vec4 (16 bytes), a matrix takes one register per column (column_major, the HLSL default) or
//   per row (row_major), array elements take one register (or one register per column of a
//   matrix) each. So SetVertexShaderConstantF(start, data, count) is a memcpy of count * 16 bytes
//   to offset start * 16 of a CPU shadow, uploaded with glBufferSubData before a draw.
//   int constants hold int32 and bool constants uint32 0/1 in each used component; float ones hold
//   float. Only constants the shader uses are in the block and the table (D3DX drops the others);
//   registers are given in declaration order, an explicit `: register(cN)` is kept where the
//   declaration order allows it (a later constant never sits below an earlier one). The block is named kVertexConstantBlock / kPixelConstantBlock and bound to binding point
//   kVertexConstantBinding / kPixelConstantBinding (explicit layout(binding)), so one program
//   pipeline binds both. A shader with no constants declares no block. The block size in bytes is
//   floatRegisterCount * 16.
// * Samplers. Every sampler is a plain GLSL sampler with layout(binding = unit), unit = the
//   sampler register: an explicit `: register(sN)` is kept, the others get the lowest free units
//   in declaration order (as D3DX does). Bind texture and GL sampler object to that unit.
// * Vertex inputs. Attribute locations come from the vertex semantic, see attributeLocation():
//     POSITION0 0, BLENDWEIGHT0 1, BLENDINDICES0 2, NORMAL0 3, COLOR0 4, COLOR1 5, TANGENT0 6,
//     BINORMAL0 7, TEXCOORD0..7 8..15.
//   Any other input semantic fails the compile. A declared but unbound attribute reads the GL
//   current attribute value, which the back-end should leave at (0, 0, 0, 1).
// * Varyings. A vertex output and the pixel input of the same semantic get the same location
//   (see varyingLocation()), so any VS/PS pair of the same pipeline links by semantic.
//   VS POSITION / SV_Position is gl_Position; PSIZE is gl_PointSize.
// * Pixel outputs. COLOR0..3 (SV_Target0..3) are locations 0..3; DEPTH is gl_FragDepth.
// * Optional epilogues (TranslateOptions::vertexFixup / alphaTest) read plain uniforms whose
//   default value 0 leaves the result unchanged, set with glProgramUniform4f:
//     vertex:  uniform vec4 zyl_PositionFixup;   after the entry point:
//                gl_Position.xy += zyl_PositionFixup.xy * gl_Position.w;
//                gl_Position.z  += zyl_PositionFixup.z  * gl_Position.w;
//                if (zyl_PositionFixup.w != 0.0) gl_Position.y = -gl_Position.y;
//     pixel:   uniform vec4 zyl_AlphaTest;       x = D3DCMPFUNC (0 = off, 1 NEVER .. 8 ALWAYS),
//              y = reference in 0..1; the fragment is discarded when "COLOR0.a func y" fails.
//
// Everything here is plain C++ with no GL calls; translate() is thread-safe.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ZylHlsl {

enum class ShaderStage { Vertex, Pixel };

// Values as D3DXPARAMETER_CLASS.
enum class ConstantClass : int { Scalar = 0, Vector = 1, MatrixRows = 2, MatrixColumns = 3, Object = 4, Struct = 5 };

// Values as D3DXPARAMETER_TYPE (the subset HLSL shader constants use).
enum class ConstantType : int {
  Void = 0, Bool = 1, Int = 2, Float = 3,
  Sampler = 10, Sampler1D = 11, Sampler2D = 12, Sampler3D = 13, SamplerCube = 14
};

// Values as D3DXREGISTER_SET.
enum class RegisterSet : int { Bool = 0, Int4 = 1, Float4 = 2, Sampler = 3 };

// Values as D3DDECLUSAGE.
enum class VertexUsage : int {
  Position = 0, BlendWeight = 1, BlendIndices = 2, Normal = 3, PointSize = 4, TexCoord = 5,
  Tangent = 6, Binormal = 7, TessFactor = 8, PositionT = 9, Color = 10, Fog = 11, Depth = 12, Sample = 13
};

struct ConstantDesc {
  std::string name;                   // HLSL name (member name for struct members)
  RegisterSet registerSet = RegisterSet::Float4;
  unsigned registerIndex = 0;         // first c register, or the sampler unit
  unsigned registerCount = 0;         // registers used by all elements
  ConstantClass constantClass = ConstantClass::Scalar;
  ConstantType type = ConstantType::Float;
  unsigned rows = 1;                  // 1 for scalars and vectors; matrix rows as declared (floatRxC)
  unsigned columns = 1;               // vector size / matrix columns
  unsigned elements = 1;              // array length; 1 when not an array
  unsigned bytes = 0;                 // rows * columns * elements * 4 (D3DX's Bytes)
  std::vector<float> defaultValue;    // initialiser of the global, rows*columns*elements values; empty when none
  std::vector<ConstantDesc> members;  // struct members of element 0, with absolute registers
  // Bytes between two array elements in the block (registers per element * 16).
  unsigned elementStride() const { return elements ? registerCount * 16u / elements : 0u; }
};

struct VertexInput {
  VertexUsage usage = VertexUsage::Position;
  unsigned usageIndex = 0;
  int location = 0;
  unsigned components = 4;            // size of the declared input (float3 -> 3)
};

struct Varying {
  std::string semantic;               // upper case, without index, e.g. "TEXCOORD"
  unsigned semanticIndex = 0;
  int location = 0;
};

using IncludeHandler = std::function<bool(const std::string& name, bool systemInclude, std::string& text)>;

struct TranslateOptions {
  ShaderStage stage = ShaderStage::Vertex;
  std::string profile = "vs_3_0";     // vs_2_0 / vs_2_a / vs_3_0 / ps_2_0 / ps_2_a / ps_2_b / ps_3_0; decides the stage when set
  std::string entryPoint = "main";
  std::vector<std::pair<std::string, std::string>> macros;  // as D3DXMACRO: name, definition
  IncludeHandler includeHandler;      // none: #include fails with an error
  std::string sourceName = "shader";  // file name shown in error texts
  bool vertexFixup = false;
  bool alphaTest = false;
};

struct TranslatedShader {
  ShaderStage stage = ShaderStage::Vertex;
  std::string glsl;                          // GLSL 4.50 core source
  std::vector<ConstantDesc> constants;       // the constant table: top-level constants incl. samplers, declaration order
  unsigned floatRegisterCount = 0;           // size of the constant block in vec4 registers
  std::vector<VertexInput> inputs;           // vertex stage only
  std::vector<Varying> varyingsIn;           // pixel inputs
  std::vector<Varying> varyingsOut;          // vertex outputs (gl_Position not listed)
  unsigned colorOutputs = 0;                 // pixel stage: highest COLORn written + 1
  bool writesDepth = false;

  const ConstantDesc* findConstant(const std::string& name) const;
};

struct TranslateResult {
  bool success = false;
  std::string errors;                        // compiler text, "name(line): error: ..." lines; may hold warnings on success
  TranslatedShader shader;
};

// The front end (glslang) crashes on some malformed sources. translate() therefore has each source
// it has not seen before translated first by a checking process of its own (zyl-hlsl-check,
// beside the library or program that holds this code); a source that ends or stalls that
// process is refused with an error, any other is translated here. What a source did is kept, so
// each costs the second translation once per process (always when includes are read).
TranslateResult translate(const std::string& source, const TranslateOptions& options);
// The translation without that check, for the checking process itself.
TranslateResult translateInThisProcess(const std::string& source, const TranslateOptions& options);
// The stage a profile names (options.stage when the profile is empty); none for an unknown one.
std::optional<ShaderStage> stageOf(const TranslateOptions& options);

// Attribute location of a vertex semantic, -1 when it has none.
int attributeLocation(VertexUsage usage, unsigned usageIndex);
// Location shared by a vertex output and a pixel input of this semantic, -1 when none.
int varyingLocation(const std::string& semantic, unsigned semanticIndex);

inline constexpr const char* kVertexConstantBlock = "ZylVertexConstants";
inline constexpr const char* kPixelConstantBlock = "ZylPixelConstants";
inline constexpr int kVertexConstantBinding = 0;
inline constexpr int kPixelConstantBinding = 1;
inline constexpr int kMaxSamplerUnits = 16;

}  // namespace ZylHlsl
