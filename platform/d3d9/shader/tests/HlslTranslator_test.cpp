/*
 * Feeds small HLSL shaders, held as strings, through the translator and checks what comes back:
 * the generated GLSL, the constant table, the input and varying locations, and the error text.
 * Compiles go through one helper that sets the profile, since the profile decides the stage. Where
 * validity of the GLSL matters, a vertex and a pixel result are parsed and linked by glslang's
 * GLSL front end, so no GL context is needed. Layout checks search the GLSL for exact substrings
 * and so depend on how the generator spells its qualifiers. The tests share only constant sources
 * and a one-time glslang initialisation.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include "HlslTranslator.h"

using namespace ZylHlsl;

namespace {

// The expected registers and locations in the tests follow from this text, so an edit here changes
// them. Declaration order matters, as does which globals main reads: lightDirs is read only at
// elements 0 and 2 yet keeps three registers, and pinned leaves a gap behind lightDirs. TEXCOORD5
// without TEXCOORD1..4 shows that attribute locations come from the semantic and not from counting
// inputs.
const char* kVertexShader = R"(float4x4 worldViewProj;
float4 unusedColor;
float fogStart = 2.5;
float3 lightDirs[3];
float4 pinned : register(c20);
struct VSIn { float4 pos : POSITION; float3 normal : NORMAL; float2 uv : TEXCOORD0; float4 col : COLOR0; float4 inst : TEXCOORD5; };
struct VSOut { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; float fog : TEXCOORD3; };
VSOut main(VSIn i) {
  VSOut o;
  o.pos = mul(i.pos, worldViewProj);
  o.col = i.col * pinned + float4(lightDirs[2], 0) + i.inst;
  o.uv = i.uv;
  o.fog = dot(i.normal, lightDirs[0]) - fogStart;
  return o;
}
)";

// lightMap is declared after two other samplers but claims s0, which pushes diffuseMap and envMap
// off the units they would get by counting alone. The inputs are listed in another order than the
// outputs of kVertexShader, so the pair can only link by semantic. Reading just tint[1] still
// keeps both elements in the table.
const char* kPixelShader = R"(sampler2D diffuseMap;
float4 fogColor = float4(0.5, 0.25, -1, 1);
samplerCUBE envMap;
sampler2D lightMap : register(s0);
bool useFog;
float4x3 tint[2];
float4 main(float2 uv : TEXCOORD0, float fog : TEXCOORD3, float4 col : COLOR0) : COLOR0 {
  float4 c = tex2D(diffuseMap, uv) * tex2D(lightMap, uv) + texCUBE(envMap, float3(uv, 1));
  c.rgb += mul(col, tint[1]);
  if (useFog) c = lerp(c, fogColor, fog);
  return c * col;
}
)";

// The options arrive by value, so setting the profile leaves the caller's copy alone and a test
// can reuse one options object for both stages. options.stage is not touched: a pixel compile
// still carries the default Vertex there, and the profile overrides it.
TranslateResult compile(const std::string& source, const std::string& profile, TranslateOptions options = {}) {
  options.profile = profile;
  return translate(source, options);
}

// Compiles GLSL with glslang's GLSL front end and links the stages, so an output the GL driver
// would refuse (bad layouts, mismatched interfaces) fails here.
std::string glslErrors(const std::string& vertex, const std::string& fragment) {
  // glslang needs its process-wide setup before a shader is parsed, and several tests call this
  // helper, so the setup is done on the first call only.
  static std::once_flag once;
  std::call_once(once, [] { glslang::InitializeProcess(); });
  const EShMessages messages = EShMsgDefault;
  glslang::TShader vs(EShLangVertex);
  glslang::TShader fs(EShLangFragment);
  // setStrings keeps the address of the pointer array and does not copy the text, so these two
  // locals must stay alive until both parses are done.
  const char* vsText = vertex.c_str();
  const char* fsText = fragment.c_str();
  vs.setStrings(&vsText, 1);
  fs.setStrings(&fsText, 1);
  std::string errors;
  // 450 core is only the default; with the force flag false, a #version line in the text decides.
  // Both stages are parsed before returning, so one failure report covers both.
  if (!vs.parse(GetDefaultResources(), 450, ECoreProfile, false, false, messages)) errors += vs.getInfoLog();
  if (!fs.parse(GetDefaultResources(), 450, ECoreProfile, false, false, messages)) errors += fs.getInfoLog();
  if (!errors.empty()) return errors;
  // Declared after vs and fs so that it is destroyed before them; glslang requires a linked
  // program to go before the shaders added to it.
  glslang::TProgram program;
  program.addShader(&vs);
  program.addShader(&fs);
  if (!program.link(messages)) return program.getInfoLog();
  // An empty string means both stages parsed and linked; callers compare with "" so that a failing
  // test prints the log.
  return {};
}

// Together with the vertex shader below, the smallest pair that links: COLOR0 is the one varying,
// and neither declares a constant.
const std::string kPassThroughPixel = "float4 main(float4 c : COLOR0) : COLOR0 { return c; }\n";
const std::string kPassThroughVertex =
    "float4 main(float4 p : POSITION, out float4 c : COLOR0) : POSITION { c = p; return p; }\n";

}  // namespace

TEST(HlslTranslator, VertexAndPixelPairGivesLinkableGlsl) {
  TranslateResult vs = compile(kVertexShader, "vs_3_0");
  ASSERT_TRUE(vs.success) << vs.errors;
  TranslateResult ps = compile(kPixelShader, "ps_3_0");
  ASSERT_TRUE(ps.success) << ps.errors;
  EXPECT_EQ(vs.shader.stage, ShaderStage::Vertex);
  EXPECT_EQ(ps.shader.stage, ShaderStage::Pixel);
  EXPECT_EQ(glslErrors(vs.shader.glsl, ps.shader.glsl), "");

  // The DX9 POSITION output is the clip position, not a varying.
  EXPECT_NE(vs.shader.glsl.find("gl_Position ="), std::string::npos) << vs.shader.glsl;

  // Inputs sit at the fixed attribute locations of their semantics.
  std::map<std::pair<VertexUsage, unsigned>, std::pair<int, unsigned>> inputs;
  // Keyed by usage and index, so the comparison does not depend on the order in which the
  // translator lists the inputs.
  for (const VertexInput& in : vs.shader.inputs) inputs[{in.usage, in.usageIndex}] = {in.location, in.components};
  // Each value is location, then component count. TEXCOORD5 gives 8 + 5 = 13, and the float3
  // normal gives 3 components.
  std::map<std::pair<VertexUsage, unsigned>, std::pair<int, unsigned>> expected = {
      {{VertexUsage::Position, 0}, {0, 4}}, {{VertexUsage::Normal, 0}, {3, 3}},
      {{VertexUsage::TexCoord, 0}, {8, 2}}, {{VertexUsage::Color, 0}, {4, 4}},
      {{VertexUsage::TexCoord, 5}, {13, 4}}};
  EXPECT_EQ(inputs, expected);

  // A vertex output and the pixel input of the same semantic share a location.
  std::map<std::string, int> outputs;
  // Builds keys such as "TEXCOORD3" from semantic and index.
  for (const Varying& v : vs.shader.varyingsOut) outputs[v.semantic + std::to_string(v.semanticIndex)] = v.location;
  // COLOR0, TEXCOORD0 and TEXCOORD3; POSITION is written too but becomes gl_Position and is not
  // listed.
  ASSERT_EQ(outputs.size(), 3u);
  ASSERT_EQ(ps.shader.varyingsIn.size(), 3u);
  for (const Varying& v : ps.shader.varyingsIn) {
    std::string key = v.semantic + std::to_string(v.semanticIndex);
    // Must come before the lookup below: operator[] would insert a missing key with location 0,
    // which could pass for a real match.
    ASSERT_TRUE(outputs.count(key)) << key;
    EXPECT_EQ(outputs[key], v.location) << key;
  }
  EXPECT_EQ(ps.shader.colorOutputs, 1u);
  EXPECT_FALSE(ps.shader.writesDepth);
}

TEST(HlslTranslator, AttributeAndVaryingTables) {
  struct Case {
    VertexUsage usage;
    unsigned index;
    int location;
  };
  // Covers both sides of the limits: TEXCOORD7 gets 8 + 7 = 15, the last location, while
  // TEXCOORD8, POSITION1 and PSIZE as an input have none and give -1.
  for (const Case& c : {Case{VertexUsage::Position, 0, 0}, Case{VertexUsage::BlendWeight, 0, 1},
                        Case{VertexUsage::BlendIndices, 0, 2}, Case{VertexUsage::Normal, 0, 3},
                        Case{VertexUsage::Color, 0, 4}, Case{VertexUsage::Color, 1, 5},
                        Case{VertexUsage::Tangent, 0, 6}, Case{VertexUsage::Binormal, 0, 7},
                        Case{VertexUsage::TexCoord, 0, 8}, Case{VertexUsage::TexCoord, 7, 15},
                        Case{VertexUsage::TexCoord, 8, -1}, Case{VertexUsage::Position, 1, -1},
                        Case{VertexUsage::PointSize, 0, -1}})
    EXPECT_EQ(attributeLocation(c.usage, c.index), c.location) << int(c.usage) << "/" << c.index;

  // Varyings are numbered apart from attributes: TEXCOORD7 is 7 here but 15 as a vertex input, and
  // COLOR1 is 17 here but 5 there.
  EXPECT_EQ(varyingLocation("TEXCOORD", 7), 7);
  EXPECT_EQ(varyingLocation("COLOR", 1), 17);
  EXPECT_EQ(varyingLocation("VFACE", 0), -1);
}

TEST(HlslTranslator, ConstantTableFollowsDeclarationOrderAndRegisters) {
  TranslateResult vs = compile(kVertexShader, "vs_3_0");
  ASSERT_TRUE(vs.success) << vs.errors;
  struct Expect {
    const char* name;
    unsigned reg, count;
    ConstantClass cls;
    ConstantType type;
    unsigned rows, columns, elements;
  };
  // unusedColor is not read, so D3DX leaves it out and the next constant takes its register.
  const Expect expected[] = {
      {"worldViewProj", 0, 4, ConstantClass::MatrixColumns, ConstantType::Float, 4, 4, 1},
      {"fogStart", 4, 1, ConstantClass::Scalar, ConstantType::Float, 1, 1, 1},
      {"lightDirs", 5, 3, ConstantClass::Vector, ConstantType::Float, 1, 3, 3},
      {"pinned", 20, 1, ConstantClass::Vector, ConstantType::Float, 1, 4, 1},
  };
  // Has to stop the test on a mismatch, since the loop indexes both lists by the same i.
  ASSERT_EQ(vs.shader.constants.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const ConstantDesc& c = vs.shader.constants[i];
    const Expect& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(c.name, e.name);
    EXPECT_EQ(c.registerSet, RegisterSet::Float4);
    EXPECT_EQ(c.registerIndex, e.reg);
    EXPECT_EQ(c.registerCount, e.count);
    EXPECT_EQ(c.constantClass, e.cls);
    EXPECT_EQ(c.type, e.type);
    EXPECT_EQ(c.rows, e.rows);
    EXPECT_EQ(c.columns, e.columns);
    EXPECT_EQ(c.elements, e.elements);
  }
  // The size reaches to the end of the highest constant, 20 + 1 = 21, so the unused gap c8..c19
  // counts as well.
  EXPECT_EQ(vs.shader.floatRegisterCount, 21u);
  EXPECT_EQ(vs.shader.findConstant("fogStart")->defaultValue, std::vector<float>{2.5f});
  EXPECT_TRUE(vs.shader.findConstant("worldViewProj")->defaultValue.empty());
  EXPECT_EQ(vs.shader.findConstant("unusedColor"), nullptr);

  // The block places each constant at its register, so the register file can be uploaded as is.
  const std::string& glsl = vs.shader.glsl;
  EXPECT_NE(glsl.find(std::string("uniform ") + kVertexConstantBlock), std::string::npos) << glsl;
  EXPECT_NE(glsl.find("binding = 0"), std::string::npos);
  // Offsets are register * 16: lightDirs at c5 gives 80, pinned at c20 gives 320.
  EXPECT_NE(glsl.find("offset = 80) vec3 lightDirs[3]"), std::string::npos) << glsl;
  EXPECT_NE(glsl.find("offset = 320) vec4 pinned"), std::string::npos) << glsl;
}

TEST(HlslTranslator, PixelConstantsAndSamplerUnits) {
  TranslateResult ps = compile(kPixelShader, "ps_3_0");
  ASSERT_TRUE(ps.success) << ps.errors;
  std::vector<std::string> names;
  for (const ConstantDesc& c : ps.shader.constants) names.push_back(c.name);
  // The table is in declaration order with samplers mixed in, not sorted by register or unit.
  EXPECT_EQ(names, (std::vector<std::string>{"diffuseMap", "fogColor", "envMap", "lightMap", "useFog", "tint"}));

  // lightMap keeps its explicit s0; the others take the lowest free units in declaration order.
  struct SamplerCase {
    const char* name;
    unsigned unit;
    ConstantType type;
  };
  for (const SamplerCase& s : {SamplerCase{"diffuseMap", 1, ConstantType::Sampler2D},
                               SamplerCase{"envMap", 2, ConstantType::SamplerCube},
                               SamplerCase{"lightMap", 0, ConstantType::Sampler2D}}) {
    const ConstantDesc* c = ps.shader.findConstant(s.name);
    ASSERT_NE(c, nullptr) << s.name;
    EXPECT_EQ(c->registerSet, RegisterSet::Sampler) << s.name;
    EXPECT_EQ(c->registerIndex, s.unit) << s.name;
    EXPECT_EQ(c->type, s.type) << s.name;
    // For diffuseMap the text searched for is "binding = 1) uniform sampler2D diffuseMap", so
    // unit, sampler type and name must appear together.
    EXPECT_NE(ps.shader.glsl.find("binding = " + std::to_string(s.unit) + ") uniform sampler" +
                                  (s.type == ConstantType::SamplerCube ? "Cube " : "2D ") + s.name),
              std::string::npos)
        << ps.shader.glsl;
  }

  const ConstantDesc* fog = ps.shader.findConstant("fogColor");
  // Samplers use up no c registers: fogColor is c0 although diffuseMap is declared before it.
  EXPECT_EQ(fog->registerIndex, 0u);
  EXPECT_EQ(fog->defaultValue, (std::vector<float>{0.5f, 0.25f, -1.0f, 1.0f}));
  const ConstantDesc* useFog = ps.shader.findConstant("useFog");
  EXPECT_EQ(useFog->type, ConstantType::Bool);
  EXPECT_EQ(useFog->registerIndex, 1u);
  // float4x3: 4 rows, 3 columns, column_major: 3 registers per element.
  const ConstantDesc* tint = ps.shader.findConstant("tint");
  EXPECT_EQ(tint->constantClass, ConstantClass::MatrixColumns);
  EXPECT_EQ(tint->rows, 4u);
  EXPECT_EQ(tint->columns, 3u);
  EXPECT_EQ(tint->elements, 2u);
  EXPECT_EQ(tint->registerIndex, 2u);
  // 2 elements * 3 columns = 6 registers, c2..c7; the stride is 6 * 16 / 2 = 48 bytes, and the
  // block ends at 2 + 6 = 8 registers.
  EXPECT_EQ(tint->registerCount, 6u);
  EXPECT_EQ(tint->elementStride(), 48u);
  EXPECT_EQ(ps.shader.floatRegisterCount, 8u);
  // The pixel block sits at binding 1 and the vertex block at 0, so both can stay bound for one
  // pipeline.
  EXPECT_NE(ps.shader.glsl.find(std::string("binding = 1, std140) uniform ") + kPixelConstantBlock),
            std::string::npos);
}

TEST(HlslTranslator, FailuresGiveCompilerText) {
  struct Case {
    const char* what;
    std::string source;
    std::string profile;
    std::string expected;
  };
  // "shader(3)" joins the default sourceName and the line in the HLSL as given, so text put in
  // front of the source must not shift the count. In the last case std140 would place the float at
  // byte 12, beside the float3, while Direct3D 9 gives each member a register of its own.
  const Case cases[] = {
      {"syntax error with its line", "float4 a;\nfloat4 main() : COLOR0 {\n  return a +;\n}\n", "ps_3_0", "shader(3): error"},
      {"undeclared identifier", "float4 main() : COLOR0 { return missing; }\n", "ps_2_0", "missing"},
      {"bad profile", kPassThroughPixel, "fx_2_0", "invalid profile 'fx_2_0'"},
      {"no entry point", "float4 other() : COLOR0 { return 0; }\n", "ps_3_0", "main"},
      {"input without attribute", "float4 main(float4 p : POSITION, float4 q : NORMAL1) : POSITION { return p + q; }\n",
       "vs_3_0", "NORMAL1"},
      {"packed structure members", "struct S { float3 d; float p; }; S s;\nfloat4 main() : COLOR0 { return s.d.xyzz * s.p; }\n",
       "ps_3_0", "structure"},
  };
  for (const Case& c : cases) {
    TranslateResult r = compile(c.source, c.profile);
    EXPECT_FALSE(r.success) << c.what;
    EXPECT_NE(r.errors.find(c.expected), std::string::npos) << c.what << ": " << r.errors;
    // A failed translation must not hand out partial GLSL.
    EXPECT_TRUE(r.shader.glsl.empty()) << c.what;
  }
}

// Sources glslang 12 itself crashes on (each at a different place in its HLSL front end): each
// is refused with an error and this process goes on translating.
TEST(HlslTranslator, SourcesTheFrontEndCrashesOnAreRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"vs_3_0", "in"},
      {"ps_3_0", "float4 main(float4) : COLOR0 { return 0; }"},
      {"ps_3_0", "struct S {}; float S;"},
      {"vs_3_0", "float4 main(float4 p[ : POSITION) : POSITION { return 0; }"},
      {"vs_3_0", "float4 main(float4 p : POSITION) : POSITION { return float4(p.xyz++++, 1); }"},
      {"ps_3_0", "sampler2D s s[2];"},
      {"ps_3_0", "float4 main() : COLOR0 { return 1 ? 1 : x 1; }"},
      {"ps_3_0", "float4 main() : COLOR0 { return 1 * 2.0--; }"},
  };
  for (int round = 0; round < 2; ++round) {  // the second round is answered from what the first found
    for (const auto& [profile, source] : cases) {
      SCOPED_TRACE(source);
      TranslateResult r = compile(source, profile);
      EXPECT_FALSE(r.success);
      // "shader" is again the default sourceName. The message differs from an ordinary compile
      // error, so a source that starts to fail in the normal way would show up here.
      EXPECT_NE(r.errors.find("shader: error: the HLSL front end failed on this source"), std::string::npos)
          << r.errors;
      EXPECT_TRUE(r.shader.glsl.empty());
    }
  }
  // In an included file too; the checking process asks this one for the text.
  TranslateOptions options;
  // Answers for bad.hlsl only, so the failing text reaches the front end through the include and
  // not through the main source.
  options.includeHandler = [](const std::string& name, bool, std::string& text) {
    text = name == "bad.hlsl" ? "struct S {}; float S;" : "";
    return name == "bad.hlsl";
  };
  TranslateResult included = compile("#include \"bad.hlsl\"\n" + kPassThroughPixel, "ps_3_0", options);
  EXPECT_FALSE(included.success);
  EXPECT_NE(included.errors.find("the HLSL front end failed"), std::string::npos) << included.errors;
  // Valid sources for both stages must still translate after the refusals.
  EXPECT_TRUE(compile(kPassThroughPixel, "ps_3_0").success);
  EXPECT_TRUE(compile(kPassThroughVertex, "vs_3_0").success);
}

TEST(HlslTranslator, ConstantRegistersStayInsideTheShaderModel) {
  const std::string pixel = "float4 main() : COLOR0 { return k; }\n";
  const std::string vertex = "float4 main(float4 p : POSITION) : POSITION { return p * k; }\n";
  struct Case {
    const char* profile;
    std::string source;
    const char* error;  // null: translates
  };
  // Limits are tried on both sides: c223 for ps_3_0, c31 for ps_2_0, c255 for vs_3_0. A float4x4
  // at c253 takes c253..c256, one too many, and k[33] takes c0..c32. Indexing with the uniform i
  // keeps the whole array in use. The huge values guard the arithmetic: 200000000 * 16 bytes does
  // not fit a signed 32-bit integer, and 65536 * 65536 is 2^32, which wraps to 0 in 32 bits and
  // would look like an empty array.
  const Case cases[] = {
      {"ps_3_0", "float4 k : register(c223);\n" + pixel, nullptr},
      {"ps_3_0", "float4 k : register(c224);\n" + pixel, "constant 'k' needs registers up to c224, past c223, the last of ps_3_0"},
      {"ps_2_0", "float4 k : register(c31);\n" + pixel, nullptr},
      {"ps_2_0", "float4 k : register(c32);\n" + pixel, "past c31"},
      {"ps_2_0", "float4 k[33];\nint i;\nfloat4 main() : COLOR0 { return k[i]; }\n", "past c31"},
      {"vs_3_0", "float4 k : register(c255);\n" + vertex, nullptr},
      {"vs_3_0", "float4 k : register(c300);\n" + vertex, "past c255"},
      {"vs_3_0", "float4 k : register(c200000000);\n" + vertex, "up to c200000000, past c255"},
      {"vs_3_0", "float4x4 k : register(c253);\n" + vertex, "up to c256"},
      {"vs_3_0", "float4 k[100000000];\nint i;\nfloat4 main(float4 p : POSITION) : POSITION { return p * k[i]; }\n",
       "past c255"},
      {"vs_3_0", "float4 k[65536][65536];\nint i;\nfloat4 main(float4 p : POSITION) : POSITION { return p * k[i][i]; }\n",
       "past c255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    TranslateResult r = compile(c.source, c.profile);
    if (!c.error) {
      EXPECT_TRUE(r.success) << r.errors;
      // c0..c255 makes 256, which the c255 case reaches exactly.
      EXPECT_LE(r.shader.floatRegisterCount, 256u);
      continue;
    }
    EXPECT_FALSE(r.success);
    EXPECT_NE(r.errors.find(c.error), std::string::npos) << r.errors;
    EXPECT_EQ(r.shader.floatRegisterCount, 0u);
  }
}

TEST(HlslTranslator, MacrosAndIncludes) {
  // Needs both mechanisms: BASE exists only as a macro from the options, and tint only in the
  // included file.
  const std::string source =
      "#include \"common.hlsl\"\n"
      "float4 main(float2 uv : TEXCOORD0) : COLOR0 {\n"
      "#ifdef USE_TINT\n  return BASE * tint;\n#else\n  return BASE;\n#endif\n}\n";
  // Records the names asked for. Only the first is checked, because the number of calls is not
  // fixed: the checking process and the translation here can each ask.
  std::vector<std::string> asked;
  TranslateOptions options;
  options.includeHandler = [&](const std::string& name, bool, std::string& text) {
    asked.push_back(name);
    if (name != "common.hlsl") return false;
    text = "float4 tint;\n";
    return true;
  };
  options.macros = {{"BASE", "float4(uv, 0, 1)"}};
  TranslateResult plain = compile(source, "ps_3_0", options);
  ASSERT_TRUE(plain.success) << plain.errors;
  // tint is declared by the include but not read without USE_TINT, so the table is empty.
  EXPECT_TRUE(plain.shader.constants.empty());
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), "common.hlsl");

  // An empty definition is enough for #ifdef, and now the same source reads tint.
  options.macros.push_back({"USE_TINT", ""});
  TranslateResult tinted = compile(source, "ps_3_0", options);
  ASSERT_TRUE(tinted.success) << tinted.errors;
  ASSERT_EQ(tinted.shader.constants.size(), 1u);
  EXPECT_EQ(tinted.shader.constants[0].name, "tint");

  // Without a handler, or when it refuses, the include is an error.
  options.includeHandler = nullptr;
  EXPECT_FALSE(compile(source, "ps_3_0", options).success);
  options.includeHandler = [](const std::string&, bool, std::string&) { return false; };
  TranslateResult missing = compile(source, "ps_3_0", options);
  EXPECT_FALSE(missing.success);
  EXPECT_NE(missing.errors.find("common.hlsl"), std::string::npos) << missing.errors;

  // A file that includes itself stops with an error instead of recursing without end.
  options.includeHandler = [](const std::string&, bool, std::string& text) {
    text = "#include \"common.hlsl\"\n";
    return true;
  };
  EXPECT_FALSE(compile(source, "ps_3_0", options).success);
}

TEST(HlslTranslator, EpiloguesStayValidGlsl) {
  TranslateOptions options;
  options.vertexFixup = true;
  TranslateResult vs = compile(kPassThroughVertex, "vs_3_0", options);
  ASSERT_TRUE(vs.success) << vs.errors;
  // vertexFixup stays set from above, so the pixel shader is translated with both options on.
  options.alphaTest = true;
  TranslateResult ps = compile(kPassThroughPixel, "ps_2_0", options);
  ASSERT_TRUE(ps.success) << ps.errors;
  EXPECT_NE(vs.shader.glsl.find("uniform vec4 zyl_PositionFixup"), std::string::npos);
  EXPECT_NE(ps.shader.glsl.find("uniform vec4 zyl_AlphaTest"), std::string::npos);
  // The alpha test has to read the final COLOR0 output.
  EXPECT_NE(ps.shader.glsl.find("out_COLOR0.a"), std::string::npos) << ps.shader.glsl;
  // The epilogues are part of the GLSL text, so the pair is parsed and linked again with them in
  // place.
  EXPECT_EQ(glslErrors(vs.shader.glsl, ps.shader.glsl), "");
  // Without the options the entry point is the shader itself.
  TranslateResult plain = compile(kPassThroughVertex, "vs_3_0");
  ASSERT_TRUE(plain.success);
  EXPECT_EQ(plain.shader.glsl.find("zyl_PositionFixup"), std::string::npos);
}

TEST(HlslTranslator, DepthAndMultipleTargets) {
  const char* source = R"(struct PSOut { float4 c0 : COLOR0; float4 c2 : COLOR2; float d : DEPTH; };
PSOut main(float4 col : COLOR0) { PSOut o; o.c0 = col; o.c2 = col * 2; o.d = col.a; return o; })";
  TranslateResult ps = compile(source, "ps_3_0");
  ASSERT_TRUE(ps.success) << ps.errors;
  // Highest index + 1: COLOR2 gives 3 although COLOR1 is not written.
  EXPECT_EQ(ps.shader.colorOutputs, 3u);
  EXPECT_TRUE(ps.shader.writesDepth);
  EXPECT_NE(ps.shader.glsl.find("gl_FragDepth"), std::string::npos) << ps.shader.glsl;
  // COLOR2 must stay at location 2 and not close up to 1 behind COLOR0.
  EXPECT_NE(ps.shader.glsl.find("location = 2) out vec4"), std::string::npos) << ps.shader.glsl;
  TranslateResult vs = compile(kPassThroughVertex, "vs_3_0");
  EXPECT_EQ(glslErrors(vs.shader.glsl, ps.shader.glsl), "");
}
