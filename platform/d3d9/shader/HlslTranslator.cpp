/*
 * Turns one HLSL shader of a Direct3D 9 profile into GLSL 4.50 plus a description of its
 * constants, samplers and stage interface. glslang parses the source to SPIR-V, spirv-tools drops
 * unread block members, and SPIRV-Cross prints the module after its offsets, bindings and
 * locations have been rewritten. Alongside, the preprocessed text is scanned for declaration
 * order, registers and initialisers, which are joined to the module's variables by name. Register
 * offsets must be set before constants are described, because the description reads them back.
 * Stage inputs and outputs get locations from their semantics alone, so each stage can be
 * translated separately.
 */
#include "HlslTranslator.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv-tools/optimizer.hpp>
#include <spirv_glsl.hpp>

namespace ZylHlsl {

// Scans for an exact, case-sensitive name among the top-level constants; struct members are not
// searched. Returns null when absent, and the pointer holds only while the constants vector is
// unchanged.
const ConstantDesc* TranslatedShader::findConstant(const std::string& name) const {
  for (const ConstantDesc& c : constants)
    if (c.name == name) return &c;
  return nullptr;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Semantics

struct Semantic {
  std::string name;  // upper case, no index
  unsigned index = 0;
};

// Upper-cases the text, then cuts the trailing digits off as the index: texcoord3 becomes TEXCOORD
// and 3, and COLOR keeps index 0. HLSL semantics ignore case, so later comparisons can use upper
// case alone.
Semantic splitSemantic(const std::string& text) {
  std::string upper;
  for (char ch : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  size_t end = upper.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(upper[end - 1]))) --end;
  Semantic s;
  s.name = upper.substr(0, end);
  if (end < upper.size()) std::from_chars(upper.data() + end, upper.data() + upper.size(), s.index);
  return s;
}

std::optional<VertexUsage> usageOf(const std::string& name) {
  static const std::map<std::string, VertexUsage> table = {
      {"POSITION", VertexUsage::Position},      {"SV_POSITION", VertexUsage::Position},
      {"BLENDWEIGHT", VertexUsage::BlendWeight}, {"BLENDINDICES", VertexUsage::BlendIndices},
      {"NORMAL", VertexUsage::Normal},          {"PSIZE", VertexUsage::PointSize},
      {"TEXCOORD", VertexUsage::TexCoord},      {"TANGENT", VertexUsage::Tangent},
      {"BINORMAL", VertexUsage::Binormal},      {"TESSFACTOR", VertexUsage::TessFactor},
      {"POSITIONT", VertexUsage::PositionT},    {"COLOR", VertexUsage::Color},
      {"FOG", VertexUsage::Fog},                {"DEPTH", VertexUsage::Depth},
      {"SAMPLE", VertexUsage::Sample}};
  auto it = table.find(name);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

std::string semanticText(const Semantic& s) { return s.name + std::to_string(s.index); }

// ---------------------------------------------------------------------------------------------
// A light scan of the preprocessed source for what SPIR-V does not keep: declaration order,
// explicit registers and initialisers of globals.

struct GlobalDecl {
  size_t order = 0;
  char registerClass = 0;  // 'c', 's', 'b', 'i' or 0
  int registerIndex = -1;
  std::vector<std::string> initializer;
};

// Splits the text into identifiers, numbers, strings and single characters, dropping white space,
// comments and lines that start with #. Operators of two characters come out as two tokens.
std::vector<std::string> tokenize(const std::string& text) {
  std::vector<std::string> tokens;
  size_t i = 0;
  const size_t n = text.size();
  bool lineStart = true;
  while (i < n) {
    char c = text[i];
    if (c == '\n') { lineStart = true; ++i; continue; }
    if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
    // Only a # that is the first visible character of its line starts a directive; lineStart
    // survives white space and is cleared by other characters.
    if (lineStart && c == '#') {  // preprocessor residue (#line, #pragma)
      while (i < n && text[i] != '\n') ++i;
      continue;
    }
    lineStart = false;
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      while (i < n && text[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      size_t e = text.find("*/", i + 2);
      i = e == std::string::npos ? n : e + 2;
      continue;
    }
    size_t start = i;
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      while (i < n && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) ++i;
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      while (i < n) {
        char d = text[i];
        if (std::isalnum(static_cast<unsigned char>(d)) || d == '.') {
          ++i;
        } else if ((d == '+' || d == '-') && (text[i - 1] == 'e' || text[i - 1] == 'E') &&
                   !(text[start] == '0' && start + 1 < n && (text[start + 1] == 'x' || text[start + 1] == 'X'))) {
          // A sign belongs to the number only after an exponent letter: 1e-5 stays one token,
          // while 0x1E-2 splits into 0x1E, - and 2, since E is a digit there.
          ++i;
        } else {
          break;
        }
      }
    } else if (c == '"') {
      ++i;
      while (i < n && text[i] != '"') ++i;
      if (i < n) ++i;
    } else {
      ++i;
    }
    tokens.emplace_back(text, start, i - start);
  }
  return tokens;
}

bool isIdentifier(const std::string& t) {
  return !t.empty() && (std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_');
}

// Index just past the bracket group opening at tokens[i].
size_t skipGroup(const std::vector<std::string>& tokens, size_t i) {
  // All three bracket kinds share one depth, so nested groups of mixed kinds end at the outermost
  // closing bracket. Unbalanced text returns tokens.size(), which ends the callers' loops.
  int depth = 0;
  for (; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (t == "(" || t == "{" || t == "[") ++depth;
    else if (t == ")" || t == "}" || t == "]") {
      if (--depth == 0) return i + 1;
    }
  }
  return tokens.size();
}

// Records one declarator from the tokens in [begin, end). The name is the token just before the
// first [, :, = or <, so a leading type, qualifiers or the comma of a later declarator need no
// parsing: in float4 a[2] : register(c3) the name is a.
void parseDeclarator(const std::vector<std::string>& tokens, size_t begin, size_t end, size_t order,
                     std::map<std::string, GlobalDecl>& out) {
  size_t p = begin;
  while (p < end && tokens[p] != "[" && tokens[p] != ":" && tokens[p] != "=" && tokens[p] != "<") ++p;
  if (p == begin || !isIdentifier(tokens[p - 1])) return;
  const std::string& name = tokens[p - 1];
  GlobalDecl decl;
  decl.order = order;
  for (size_t i = p; i < end; ++i) {
    if (tokens[i] == "=" ) {
      decl.initializer.assign(tokens.begin() + static_cast<long>(i) + 1, tokens.begin() + static_cast<long>(end));
      break;
    }
    if (tokens[i] == "register" && i + 1 < end && tokens[i + 1] == "(") {
      size_t close = skipGroup(tokens, i + 1);
      if (close >= 2 && close - 2 > i + 1) {
        // The last token before the closing parenthesis is the register, so register(ps_3_0, s2)
        // also yields class s and index 2.
        const std::string& r = tokens[close - 2];
        if (r.size() >= 2 && std::string("cCsSbBiI").find(r[0]) != std::string::npos) {
          int index = -1;
          auto res = std::from_chars(r.data() + 1, r.data() + r.size(), index);
          if (res.ec == std::errc() && res.ptr == r.data() + r.size()) {
            decl.registerClass = static_cast<char>(std::tolower(static_cast<unsigned char>(r[0])));
            decl.registerIndex = index;
          }
        }
      }
      i = close - 1;
    }
  }
  // emplace keeps the first declaration of a name, so a repeated one changes neither its order nor
  // its register.
  out.emplace(name, std::move(decl));
}

// Walks the top-level statements, skipping typedefs, struct and cbuffer bodies and functions, and
// passes each remaining declarator to parseDeclarator. Function bodies are skipped as whole
// groups, so their locals are not recorded.
std::map<std::string, GlobalDecl> scanGlobals(const std::string& text) {
  std::map<std::string, GlobalDecl> decls;
  const std::vector<std::string> tokens = tokenize(text);
  size_t order = 0;
  size_t i = 0;
  while (i < tokens.size()) {
    const std::string& t = tokens[i];
    if (t == ";") { ++i; continue; }
    if (t == "typedef") {
      while (i < tokens.size() && tokens[i] != ";") ++i;
      continue;
    }
    if (t == "struct" || t == "cbuffer" || t == "tbuffer") {
      while (i < tokens.size() && tokens[i] != "{") ++i;
      i = skipGroup(tokens, i);
      // t still refers to the keyword. A cbuffer or tbuffer needs no semicolon, so scanning
      // resumes right after its brace; a struct goes on to its own.
      if (t != "struct") continue;
      // Declarators after a struct body are rare; skip them.
      while (i < tokens.size() && tokens[i] != ";") ++i;
      continue;
    }
    // Find what decides the kind of statement.
    size_t j = i;
    // The first deciding token tells the kinds apart: a parenthesis or brace before any =, :,
    // comma, ; or [ means a function, as in float4 main(. In float4 a = float4(1, 2, 3, 4) the =
    // comes first, so it is a declaration.
    while (j < tokens.size() && tokens[j] != "(" && tokens[j] != "=" && tokens[j] != ":" && tokens[j] != ";" &&
           tokens[j] != "," && tokens[j] != "{" && tokens[j] != "[")
      ++j;
    if (j < tokens.size() && (tokens[j] == "(" || tokens[j] == "{")) {
      // A function: skip its parameters and its body (or the prototype's ';').
      if (tokens[j] == "(") j = skipGroup(tokens, j);
      while (j < tokens.size() && tokens[j] != "{" && tokens[j] != ";") ++j;
      i = (j < tokens.size() && tokens[j] == "{") ? skipGroup(tokens, j) : j + 1;
      continue;
    }
    // A declaration: declarators separated by commas at depth 0, up to ';'.
    size_t declStart = i;
    int depth = 0;
    size_t k = i;
    for (; k < tokens.size(); ++k) {
      const std::string& u = tokens[k];
      if (u == "(" || u == "{" || u == "[") ++depth;
      else if (u == ")" || u == "}" || u == "]") --depth;
      else if (depth == 0 && (u == "," || u == ";")) {
        // order advances for every declarator: float a, b; gives a the lower number and b the
        // next.
        parseDeclarator(tokens, declStart, k, order++, decls);
        if (u == ";") break;
        // Next declarator: the type is shared, the name follows the comma.
        declStart = k;  // the comma; parseDeclarator looks at the token before the first '[' ':' '='
      }
    }
    i = k + 1;
  }
  return decls;
}

// Accepts a scalar base with an optional size from 1 to 4 or a matrix size such as 4x3, so that
// constructor names in initialisers can be passed over.
bool isTypeName(const std::string& t) {
  static const char* bases[] = {"float", "half", "double", "int", "uint", "bool", "min16float", "min10float"};
  for (const char* b : bases) {
    std::string base(b);
    if (t.compare(0, base.size(), base) != 0) continue;
    std::string rest = t.substr(base.size());
    if (rest.empty() || rest == "1" || rest == "2" || rest == "3" || rest == "4") return true;
    if (rest.size() == 3 && rest[1] == 'x' && rest[0] >= '1' && rest[0] <= '4' && rest[2] >= '1' && rest[2] <= '4')
      return true;
  }
  return false;
}

// Strips literal suffixes first, since from_chars knows none: 0.5f becomes 0.5. Hex tokens keep
// their tail because F is a digit there. The whole token must be consumed, otherwise the result is
// false.
bool parseNumber(std::string t, float& value) {
  while (!t.empty() && std::string("fFhHlLuU").find(t.back()) != std::string::npos &&
         !(t.size() > 2 && (t[1] == 'x' || t[1] == 'X')))
    t.pop_back();
  if (t.empty()) return false;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    long long v = 0;
    auto r = std::from_chars(t.data() + 2, t.data() + t.size(), v, 16);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
    value = static_cast<float>(v);
    return true;
  }
  auto r = std::from_chars(t.data(), t.data() + t.size(), value);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// Literal values of an initialiser, or nothing when it is not made of literals only.
std::optional<std::vector<float>> initializerValues(const std::vector<std::string>& tokens) {
  // Flattens constructors and braces into one list: { float2(1, -2), 3 } gives 1, -2, 3. An
  // operator such as * or the name of another constant fails parseNumber and gives nothing, so the
  // constant goes without a default.
  std::vector<float> values;
  float sign = 1.0f;
  for (const std::string& t : tokens) {
    if (t == "-") { sign = -sign; continue; }
    if (t == "+" || t == "(" || t == ")" || t == "{" || t == "}" || t == ",") continue;
    if (t == "true" || t == "false") { values.push_back(t == "true" ? 1.0f : 0.0f); sign = 1.0f; continue; }
    if (isTypeName(t)) continue;
    float v = 0.0f;
    if (!parseNumber(t, v)) return std::nullopt;
    values.push_back(sign * v);
    sign = 1.0f;
  }
  if (values.empty()) return std::nullopt;
  return values;
}

// ---------------------------------------------------------------------------------------------
// glslang

void initializeGlslang() {
  // InitializeProcess must run before a TShader is used, and call_once makes concurrent first
  // translations wait for it.
  static std::once_flag once;
  std::call_once(once, [] { glslang::InitializeProcess(); });
}

// Feeds #include lines to the caller's handler. It keeps a reference, so the options holding the
// handler must outlive it; includeLocal passes system as false, includeSystem as true.
class HandlerIncluder : public glslang::TShader::Includer {
 public:
  explicit HandlerIncluder(const IncludeHandler& handler) : mHandler(handler) {}
  IncludeResult* includeLocal(const char* name, const char*, size_t depth) override { return load(name, false, depth); }
  IncludeResult* includeSystem(const char* name, const char*, size_t depth) override { return load(name, true, depth); }
  void releaseInclude(IncludeResult* result) override {
    if (!result) return;
    delete static_cast<std::string*>(result->userData);
    delete result;
  }

 private:
  IncludeResult* load(const char* name, bool system, size_t depth) {
    if (!mHandler || depth > 32) return nullptr;  // the depth limit also stops include cycles
    auto text = std::make_unique<std::string>();
    if (!mHandler(name, system, *text)) return nullptr;
    // IncludeResult stores a bare pointer to the text, so the string lives on the heap as long as
    // the result and is deleted in releaseInclude through userData.
    std::string* owned = text.release();
    return new IncludeResult(name, owned->data(), owned->size(), owned);
  }
  const IncludeHandler& mHandler;
};

// glslang writes "ERROR: name:12: message"; D3DX users expect "name(12): error: message".
std::string formatLog(const std::string& log) {
  std::istringstream in(log);
  std::string line;
  std::string out;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::string kind;
    std::string rest;
    if (line.rfind("ERROR: ", 0) == 0) { kind = "error"; rest = line.substr(7); }
    else if (line.rfind("WARNING: ", 0) == 0) { kind = "warning"; rest = line.substr(9); }
    if (kind.empty()) { out += line + "\n"; continue; }
    // "<name>:<line>: <message>" (the name may hold ':' itself, the line number never).
    size_t sep = rest.find(": ");
    // For a.hlsl:12: bad token, sep is 9 and colon is 6, so the line becomes a.hlsl(12): error:
    // bad token. Searching backwards from sep leaves an earlier colon, such as the one in
    // C:/a.hlsl, in the name.
    size_t colon = sep == std::string::npos ? std::string::npos : rest.rfind(':', sep - 1);
    bool located = colon != std::string::npos && colon + 1 < sep &&
                   std::all_of(rest.begin() + static_cast<long>(colon) + 1, rest.begin() + static_cast<long>(sep),
                               [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); });
    if (!located) {
      if (rest.find("compilation errors") != std::string::npos || rest.find("compilation warnings") != std::string::npos)
        continue;  // glslang's own summary line
      out += kind + ": " + rest + "\n";
      continue;
    }
    out += rest.substr(0, colon) + "(" + rest.substr(colon + 1, sep - colon - 1) + "): " + kind + ": " +
           rest.substr(sep + 2) + "\n";
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Register layout of the constant block

struct TranslateError {
  std::string text;
};

// Register counts stop growing here: far past every shader model's register file, so a sum or
// product of them never wraps and the limit check below still sees it.
constexpr unsigned kRegisterCap = 1u << 24;

// The product is formed in 64 bits, then cut to the cap. Even the cap times 16 bytes is only 2^28,
// so byte offsets and strides fit in 32 bits.
unsigned cappedProduct(unsigned a, unsigned b) {
  return static_cast<unsigned>(std::min<uint64_t>(static_cast<uint64_t>(a) * b, kRegisterCap));
}

// Float constant registers of the shader model (D3D9's minimum for the profile).
unsigned floatRegisterLimit(const std::string& profile, ShaderStage stage) {
  if (profile == "vs_1_1") return 96;
  if (profile == "vs_2_sw" || profile == "vs_3_sw" || profile == "ps_2_sw" || profile == "ps_3_sw") return 8192;
  if (profile == "ps_2_0" || profile == "ps_2_a" || profile == "ps_2_b") return 32;
  if (profile == "ps_3_0") return 224;
  // Without a profile a pixel shader gets the ps_3_0 limit; a vertex shader without one, and
  // profiles not listed above, fall through to 256.
  if (profile.empty() && stage == ShaderStage::Pixel) return 224;
  return 256;
}

// Lays the constants out like D3D9's float registers, 16 bytes each, by writing offsets and
// strides into the SPIR-V module itself. SPIRV-Cross then prints a block whose bytes follow the
// register file, and describe reads the same offsets back.
class Layout {
 public:
  explicit Layout(spirv_cross::CompilerGLSL& compiler) : mCompiler(compiler) {}

  unsigned elementCount(const spirv_cross::SPIRType& type) const {
    unsigned count = 1;
    // Nested arrays multiply, so [2][3] gives 6; a dimension of size 0 counts as one.
    for (uint32_t size : type.array) count = cappedProduct(count, std::max(size, 1u));
    return count;
  }

  // Registers one element (arrays aside) takes. spvRowMajor is SPIR-V's RowMajor, which glslang
  // gives HLSL's default column_major matrices: one register per HLSL column.
  unsigned elementRegisters(const spirv_cross::SPIRType& type, bool spvRowMajor) {
    if (type.basetype == spirv_cross::SPIRType::Struct) return layoutStruct(baseStructId(type));
    // HLSL rows are SPIR-V columns here, so a float4x3 has columns 4 and vecsize 3: it takes 3
    // registers when column_major and 4 when row_major.
    if (type.columns > 1) return spvRowMajor ? type.vecsize : type.columns;
    return 1;
  }

  // Gives every member of the struct its register offset; returns the struct's register count.
  unsigned layoutStruct(uint32_t typeId) {
    // Each struct type is laid out once, since its offsets sit on the type and its uses share
    // them.
    auto known = mStructRegisters.find(typeId);
    if (known != mStructRegisters.end()) return known->second;
    const spirv_cross::SPIRType& type = mCompiler.get_type(typeId);
    unsigned reg = 0;
    for (uint32_t i = 0; i < type.member_types.size(); ++i) {
      // Each member starts a register of its own: float a; float3 b; float4x4 m; get offsets 0, 16
      // and 32, and the struct takes 6 registers.
      mCompiler.set_member_decoration(typeId, i, spv::DecorationOffset, reg * 16);
      reg = std::min(reg + memberRegisters(typeId, i), kRegisterCap);
    }
    mStructRegisters[typeId] = reg;
    return reg;
  }

  // Registers of member i of a struct, array strides of its type set on the way.
  unsigned memberRegisters(uint32_t structId, uint32_t i) {
    const spirv_cross::SPIRType& type = mCompiler.get_type(structId);
    uint32_t memberId = type.member_types[i];
    const spirv_cross::SPIRType& member = mCompiler.get_type(memberId);
    bool rowMajor = mCompiler.has_member_decoration(structId, i, spv::DecorationRowMajor);
    unsigned perElement = elementRegisters(member, rowMajor);
    if (member.columns > 1) mCompiler.set_member_decoration(structId, i, spv::DecorationMatrixStride, 16);
    setArrayStrides(memberId, perElement);
    return cappedProduct(perElement, elementCount(member));
  }

  uint32_t baseStructId(const spirv_cross::SPIRType& type) const {
    // Array types have ids of their own, while member names and offsets hang on the struct's id,
    // so the array layers are peeled off first.
    const spirv_cross::SPIRType* t = &type;
    while (!t->array.empty()) t = &mCompiler.get_type(t->parent_type);
    return t->self;
  }

 private:
  void setArrayStrides(uint32_t typeId, unsigned perElement) {
    const spirv_cross::SPIRType& t = mCompiler.get_type(typeId);
    if (t.array.empty()) return;
    const spirv_cross::SPIRType& inner = mCompiler.get_type(t.parent_type);
    unsigned innerElements = elementCount(inner);
    // The stride at each level covers the elements below it: for float4x4 m[2][3] it is 4 * 3 * 16
    // = 192 bytes at the outer level and 64 at the inner.
    mCompiler.set_decoration(typeId, spv::DecorationArrayStride, cappedProduct(perElement, innerElements) * 16);
    setArrayStrides(t.parent_type, perElement);
  }

  spirv_cross::CompilerGLSL& mCompiler;
  std::map<uint32_t, unsigned> mStructRegisters;
};

// Builds the table entry of one block member and, recursively, of the struct members below it.
// Layout must have set the offsets first: the nested ones are read back here and added to
// firstRegister.
ConstantDesc describe(spirv_cross::CompilerGLSL& compiler, Layout& layout, uint32_t structId, uint32_t memberIndex,
                      unsigned firstRegister) {
  const spirv_cross::SPIRType& parent = compiler.get_type(structId);
  uint32_t typeId = parent.member_types[memberIndex];
  const spirv_cross::SPIRType& type = compiler.get_type(typeId);
  bool rowMajor = compiler.has_member_decoration(structId, memberIndex, spv::DecorationRowMajor);

  ConstantDesc d;
  d.name = compiler.get_member_name(structId, memberIndex);
  d.registerSet = RegisterSet::Float4;
  d.registerIndex = firstRegister;
  d.elements = layout.elementCount(type);
  d.registerCount = layout.elementRegisters(type, rowMajor) * d.elements;
  using BT = spirv_cross::SPIRType::BaseType;
  switch (type.basetype) {
    case BT::Int: d.type = ConstantType::Int; break;
    // Booleans cannot sit in a SPIR-V uniform block, so glslang stores them as uint; that is why
    // uint is reported as Bool.
    case BT::UInt:
    case BT::Boolean: d.type = ConstantType::Bool; break;
    case BT::Struct: d.type = ConstantType::Void; break;
    default: d.type = ConstantType::Float; break;
  }
  if (type.basetype == BT::Struct) {
    uint32_t inner = layout.baseStructId(type);
    const spirv_cross::SPIRType& st = compiler.get_type(inner);
    d.constantClass = ConstantClass::Struct;
    d.rows = 1;
    d.columns = 0;
    unsigned bytes = 0;
    for (uint32_t i = 0; i < st.member_types.size(); ++i) {
      unsigned offset = compiler.get_member_decoration(inner, i, spv::DecorationOffset) / 16;
      d.members.push_back(describe(compiler, layout, inner, i, firstRegister + offset));
      // For a struct, columns adds up the components of its members: float4 a; float b[2]; gives 4
      // + 2 = 6, and 24 bytes per element, without the padding of the registers.
      d.columns += d.members.back().columns * d.members.back().rows * d.members.back().elements;
      bytes += d.members.back().bytes;
    }
    d.bytes = bytes * d.elements;
    return d;
  }
  if (type.columns > 1) {
    d.constantClass = rowMajor ? ConstantClass::MatrixColumns : ConstantClass::MatrixRows;
    d.rows = type.columns;
    d.columns = type.vecsize;
  } else {
    d.constantClass = type.vecsize > 1 ? ConstantClass::Vector : ConstantClass::Scalar;
    d.rows = 1;
    d.columns = type.vecsize;
  }
  d.bytes = d.rows * d.columns * d.elements * 4;
  return d;
}

const char* kEntryRename = "zyl_shaderMain";

// Wraps the shader's main to move the finished position. The offsets are multiplied by w so that
// they are constant after the perspective divide: with x 0.25 and w 2, 0.5 is added, which divides
// back to 0.25. The flip comes last, so it also mirrors the y offset.
std::string vertexEpilogue() {
  return "\nuniform vec4 zyl_PositionFixup;\n"
         "void main()\n{\n"
         "    zyl_shaderMain();\n"
         "    gl_Position.xy += zyl_PositionFixup.xy * gl_Position.w;\n"
         "    gl_Position.z += zyl_PositionFixup.z * gl_Position.w;\n"
         "    if (zyl_PositionFixup.w != 0.0)\n"
         "        gl_Position.y = -gl_Position.y;\n"
         "}\n";
}

// Does the alpha test in the shader, since core OpenGL has none. Both values are rounded to 8 bits
// before the comparison: alpha 0.5 and reference 0.502 both become 128 and count as equal. func 0
// turns the test off, and 1 matches no clause, so the pixel is discarded.
std::string alphaTestEpilogue(const std::string& colorName) {
  // Without a COLOR0 output there is no alpha to read, and 1.0 stands in for it.
  std::string alpha = colorName.empty() ? std::string("1.0") : colorName + ".a";
  return "\nuniform vec4 zyl_AlphaTest;\n"
         "void main()\n{\n"
         "    zyl_shaderMain();\n"
         "    int func = int(zyl_AlphaTest.x);\n"
         "    if (func != 0)\n    {\n"
         "        float a = floor(clamp(" + alpha + ", 0.0, 1.0) * 255.0 + 0.5);\n"
         "        float r = floor(clamp(zyl_AlphaTest.y, 0.0, 1.0) * 255.0 + 0.5);\n"
         "        bool pass = func == 8 || (func == 2 && a < r) || (func == 3 && a == r) || (func == 4 && a <= r) ||\n"
         "                    (func == 5 && a > r) || (func == 6 && a != r) || (func == 7 && a >= r);\n"
         "        if (!pass)\n            discard;\n"
         "    }\n"
         "}\n";
}

// Rewrites names, offsets, bindings and locations in the module, then prints it as GLSL. out is
// filled along the way, so after a throw it is incomplete; the caller replaces it with an empty
// one.
void translateSpirv(std::vector<uint32_t> spirv, ShaderStage stage, const TranslateOptions& options,
                    const std::map<std::string, GlobalDecl>& globals, TranslatedShader& out) {
  spirv_cross::CompilerGLSL compiler(std::move(spirv));
  spirv_cross::ShaderResources res = compiler.get_shader_resources();
  const std::string& src = options.sourceName;

  auto declOf = [&](const std::string& name) -> const GlobalDecl* {
    auto it = globals.find(name);
    return it == globals.end() ? nullptr : &it->second;
  };

  if (!res.storage_buffers.empty() || !res.storage_images.empty() || !res.separate_images.empty() ||
      !res.separate_samplers.empty() || !res.push_constant_buffers.empty())
    throw TranslateError{src + ": error: only sampler objects and float, int and bool constants are supported\n"};

  std::vector<std::pair<size_t, ConstantDesc>> table;  // declaration order, constant

  // Constants: glslang's "$Global" block, laid out as the float register file.
  for (const spirv_cross::Resource& ubo : res.uniform_buffers) {
    const spirv_cross::SPIRType& blockType = compiler.get_type(ubo.base_type_id);
    if (compiler.get_name(ubo.base_type_id) != "$Global")
      throw TranslateError{src + ": error: constant buffer '" + compiler.get_name(ubo.base_type_id) +
                           "' is not supported\n"};
    Layout layout(compiler);
    std::set<uint32_t> used;
    for (const spirv_cross::BufferRange& range : compiler.get_active_buffer_ranges(ubo.id)) used.insert(range.index);
    unsigned cursor = 0;
    const unsigned limit = floatRegisterLimit(options.profile, stage);
    for (uint32_t i = 0; i < blockType.member_types.size(); ++i) {
      const std::string name = compiler.get_member_name(ubo.base_type_id, i);
      unsigned count = layout.memberRegisters(ubo.base_type_id, i);
      const GlobalDecl* decl = declOf(name);
      // Registers are handed out in ascending order. A register(cN) at or above cursor moves the
      // constant forward and leaves a gap: with cursor 2, c5 puts a two-register constant at 5 and
      // leaves cursor at 7. A lower N is not taken, which keeps the offsets from overlapping.
      unsigned reg = cursor;
      if (decl && decl->registerClass == 'c' && decl->registerIndex >= static_cast<int>(cursor))
        reg = static_cast<unsigned>(decl->registerIndex);
      // Mended: registers past the shader model's were taken as given; register(c200000000)
      // wrapped the block offset and sized the register image at 3.2 GB.
      if (static_cast<uint64_t>(reg) + count > limit)
        throw TranslateError{src + ": error: constant '" + name + "' needs registers up to c" +
                             std::to_string(static_cast<uint64_t>(reg) + std::max(count, 1u) - 1) + ", past c" +
                             std::to_string(limit - 1) + ", the last of " +
                             (options.profile.empty() ? std::string("the shader model") : options.profile) + "\n"};
      compiler.set_member_decoration(ubo.base_type_id, i, spv::DecorationOffset, reg * 16);
      cursor = reg + count;
      // Members the code does not read stay out of the table, but they have already advanced
      // cursor and keep their registers.
      if (!used.count(i)) continue;
      ConstantDesc d = describe(compiler, layout, ubo.base_type_id, i, reg);
      if (decl && d.type != ConstantType::Void) {
        if (auto values = initializerValues(decl->initializer)) {
          // One literal is spread over all components: float4 a = 0.5 gives four times 0.5. Any
          // other count that does not match leaves the constant without a default.
          size_t want = static_cast<size_t>(d.rows) * d.columns * d.elements;
          if (values->size() == 1 && want > 1) values->resize(want, values->front());
          if (values->size() == want) d.defaultValue = std::move(*values);
        }
      }
      table.emplace_back(decl ? decl->order : SIZE_MAX, std::move(d));
    }
    // Runs to the end of the block's last member, so gaps and unread members are included.
    out.floatRegisterCount = cursor;
    bool vertex = stage == ShaderStage::Vertex;
    compiler.set_name(ubo.base_type_id, vertex ? kVertexConstantBlock : kPixelConstantBlock);
    compiler.set_name(ubo.id, vertex ? "zylVertexConstants" : "zylPixelConstants");
    // OpenGL GLSL has bindings but no descriptor sets, so only the binding stays.
    compiler.unset_decoration(ubo.id, spv::DecorationDescriptorSet);
    compiler.set_decoration(ubo.id, spv::DecorationBinding, vertex ? kVertexConstantBinding : kPixelConstantBinding);
  }

  // Samplers: explicit registers first, then the lowest free units in declaration order.
  {
    struct SamplerInfo {
      const spirv_cross::Resource* resource;
      ConstantDesc desc;
      size_t order;
      int fixed;
    };
    std::vector<SamplerInfo> samplers;
    for (const spirv_cross::Resource& r : res.sampled_images) {
      const spirv_cross::SPIRType& type = compiler.get_type(r.type_id);
      SamplerInfo info{&r, {}, SIZE_MAX, -1};
      info.desc.name = compiler.get_name(r.id);
      info.desc.registerSet = RegisterSet::Sampler;
      info.desc.constantClass = ConstantClass::Object;
      switch (type.image.dim) {
        case spv::Dim1D: info.desc.type = ConstantType::Sampler1D; break;
        case spv::Dim3D: info.desc.type = ConstantType::Sampler3D; break;
        case spv::DimCube: info.desc.type = ConstantType::SamplerCube; break;
        default: info.desc.type = ConstantType::Sampler2D; break;
      }
      unsigned elements = 1;
      for (uint32_t size : type.array) elements *= std::max(size, 1u);
      info.desc.elements = elements;
      info.desc.registerCount = elements;
      info.desc.bytes = 4 * elements;
      if (const GlobalDecl* decl = declOf(info.desc.name)) {
        info.order = decl->order;
        if (decl->registerClass == 's') info.fixed = decl->registerIndex;
      }
      samplers.push_back(std::move(info));
    }
    std::vector<bool> taken(kMaxSamplerUnits, false);
    auto claim = [&](unsigned first, unsigned count) {
      for (unsigned u = first; u < first + count; ++u) taken[u] = true;
    };
    for (SamplerInfo& s : samplers) {
      if (s.fixed < 0) continue;
      if (s.fixed + s.desc.registerCount > static_cast<unsigned>(kMaxSamplerUnits))
        throw TranslateError{src + ": error: sampler '" + s.desc.name + "' is bound to register s" +
                             std::to_string(s.fixed) + ", beyond s" + std::to_string(kMaxSamplerUnits - 1) + "\n"};
      s.desc.registerIndex = static_cast<unsigned>(s.fixed);
      claim(s.desc.registerIndex, s.desc.registerCount);
    }
    std::stable_sort(samplers.begin(), samplers.end(),
                     [](const SamplerInfo& a, const SamplerInfo& b) { return a.order < b.order; });
    for (SamplerInfo& s : samplers) {
      if (s.fixed < 0) {
        unsigned unit = 0;
        // Finds the lowest run of free units long enough for the whole array. With only unit 1
        // taken, a sampler array of two cannot start at 0 or 1 and lands on 2.
        for (;; ++unit) {
          if (unit + s.desc.registerCount > static_cast<unsigned>(kMaxSamplerUnits))
            throw TranslateError{src + ": error: too many samplers, '" + s.desc.name + "' finds no free register\n"};
          bool free = true;
          for (unsigned u = unit; u < unit + s.desc.registerCount; ++u) free = free && !taken[u];
          if (free) break;
        }
        s.desc.registerIndex = unit;
        claim(unit, s.desc.registerCount);
      }
      compiler.unset_decoration(s.resource->id, spv::DecorationDescriptorSet);
      compiler.set_decoration(s.resource->id, spv::DecorationBinding, s.desc.registerIndex);
      table.emplace_back(s.order, s.desc);
    }
  }

  // Constants and samplers are merged into one list by declaration order. Entries the scan did not
  // find carry SIZE_MAX and go last, and the stable sort keeps their relative order.
  std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& entry : table) out.constants.push_back(std::move(entry.second));

  // Stage interface, placed by semantic.
  auto semanticOf = [&](uint32_t id) {
    // glslang writes this decoration because setUp turns on HLSL functionality1; without it the
    // semantics would not reach this point.
    return splitSemantic(compiler.get_decoration_string(id, spv::DecorationUserSemantic));
  };
  auto varying = [&](uint32_t id, const Semantic& s, const char* prefix, std::vector<Varying>& list) {
    // The location comes from the semantic alone, so vertex and pixel shader meet without being
    // translated together: TEXCOORD2 is location 2 on both sides.
    int location = varyingLocation(s.name, s.index);
    if (location < 0)
      throw TranslateError{src + ": error: semantic '" + semanticText(s) + "' cannot pass between shader stages\n"};
    compiler.set_decoration(id, spv::DecorationLocation, static_cast<uint32_t>(location));
    compiler.set_name(id, std::string(prefix) + semanticText(s));
    list.push_back(Varying{s.name, s.index, location});
  };
  auto makeBuiltIn = [&](uint32_t id, spv::BuiltIn builtIn) {
    compiler.unset_decoration(id, spv::DecorationLocation);
    compiler.set_decoration(id, spv::DecorationBuiltIn, builtIn);
  };

  std::string colorName;
  if (stage == ShaderStage::Vertex) {
    for (const spirv_cross::Resource& r : res.stage_inputs) {
      Semantic s = semanticOf(r.id);
      std::optional<VertexUsage> usage = usageOf(s.name);
      int location = usage ? attributeLocation(*usage, s.index) : -1;
      if (location < 0)
        throw TranslateError{src + ": error: vertex input semantic '" + semanticText(s) + "' is not supported\n"};
      compiler.set_decoration(r.id, spv::DecorationLocation, static_cast<uint32_t>(location));
      compiler.set_name(r.id, "in_" + semanticText(s));
      out.inputs.push_back(VertexInput{*usage, s.index, location, compiler.get_type(r.type_id).vecsize});
    }
    for (const spirv_cross::Resource& r : res.stage_outputs) {
      Semantic s = semanticOf(r.id);
      // Only index 0 is the clip position; POSITION1 to POSITION3 go on as ordinary varyings.
      if ((s.name == "POSITION" || s.name == "SV_POSITION") && s.index == 0) makeBuiltIn(r.id, spv::BuiltInPosition);
      else if (s.name == "PSIZE" && s.index == 0) makeBuiltIn(r.id, spv::BuiltInPointSize);
      else varying(r.id, s, "v_", out.varyingsOut);
    }
  } else {
    for (const spirv_cross::Resource& r : res.stage_inputs) varying(r.id, semanticOf(r.id), "v_", out.varyingsIn);
    for (const spirv_cross::Resource& r : res.stage_outputs) {
      Semantic s = semanticOf(r.id);
      if (s.name == "DEPTH" || s.name == "SV_DEPTH") {
        makeBuiltIn(r.id, spv::BuiltInFragDepth);
        out.writesDepth = true;
        continue;
      }
      if ((s.name != "COLOR" && s.name != "SV_TARGET") || s.index > 7)
        throw TranslateError{src + ": error: pixel output semantic '" + semanticText(s) + "' is not supported\n"};
      compiler.set_decoration(r.id, spv::DecorationLocation, s.index);
      std::string name = "out_COLOR" + std::to_string(s.index);
      compiler.set_name(r.id, name);
      if (s.index == 0) colorName = name;
      // Highest index plus one, not a count: COLOR0 and COLOR2 alone give 3.
      out.colorOutputs = std::max(out.colorOutputs, s.index + 1);
    }
    // SPIRV-Cross lists outputs that are already built-ins apart from stage_outputs, so depth has
    // to be looked for here as well.
    for (const spirv_cross::BuiltInResource& r : res.builtin_outputs)
      if (r.builtin == spv::BuiltInFragDepth) out.writesDepth = true;
  }

  spirv_cross::CompilerGLSL::Options glslOptions;
  glslOptions.version = 450;
  glslOptions.es = false;
  glslOptions.vulkan_semantics = false;
  glslOptions.separate_shader_objects = true;
  glslOptions.enable_420pack_extension = true;
  compiler.set_common_options(glslOptions);
  std::string glsl = compiler.compile();

  bool epilogue = stage == ShaderStage::Vertex ? options.vertexFixup : options.alphaTest;
  if (epilogue) {
    // The generated main becomes zyl_shaderMain, and the appended epilogue supplies a new main
    // that calls it; 11 is the length of void main().
    size_t at = glsl.find("void main()");
    if (at == std::string::npos) throw TranslateError{src + ": error: generated code has no entry point\n"};
    glsl.replace(at, 11, std::string("void ") + kEntryRename + "()");
    glsl += stage == ShaderStage::Vertex ? vertexEpilogue() : alphaTestEpilogue(colorName);
  }
  out.glsl = std::move(glsl);
}

}  // namespace

// Fills locations 0 to 15 without overlap: COLOR0-1 take 4 and 5, TEXCOORD0-7 take 8 to 15. -1
// means no slot, so usages such as PointSize or Fog, and higher indices, are refused by
// translateSpirv.
int attributeLocation(VertexUsage usage, unsigned usageIndex) {
  switch (usage) {
    case VertexUsage::Position: return usageIndex == 0 ? 0 : -1;
    case VertexUsage::BlendWeight: return usageIndex == 0 ? 1 : -1;
    case VertexUsage::BlendIndices: return usageIndex == 0 ? 2 : -1;
    case VertexUsage::Normal: return usageIndex == 0 ? 3 : -1;
    case VertexUsage::Color: return usageIndex < 2 ? 4 + static_cast<int>(usageIndex) : -1;
    case VertexUsage::Tangent: return usageIndex == 0 ? 6 : -1;
    case VertexUsage::Binormal: return usageIndex == 0 ? 7 : -1;
    case VertexUsage::TexCoord: return usageIndex < 8 ? 8 + static_cast<int>(usageIndex) : -1;
    default: return -1;
  }
}

int varyingLocation(const std::string& semantic, unsigned index) {
  // TEXCOORD0-15 0-15, COLOR0-3 16-19, NORMAL0-1 20-21, TANGENT0 22, BINORMAL0 23, FOG0 24,
  // BLENDWEIGHT0 25, BLENDINDICES0 26, POSITION1-3 27-29.
  Semantic s = splitSemantic(semantic);
  // The index may come inside the name or beside it: TEXCOORD3 with 0 and TEXCOORD with 3 both
  // give 3. A non-zero index in the name wins.
  if (s.index == 0) s.index = index;
  if (s.name == "TEXCOORD") return s.index < 16 ? static_cast<int>(s.index) : -1;
  if (s.name == "COLOR") return s.index < 4 ? 16 + static_cast<int>(s.index) : -1;
  if (s.name == "NORMAL") return s.index < 2 ? 20 + static_cast<int>(s.index) : -1;
  if (s.name == "TANGENT") return s.index == 0 ? 22 : -1;
  if (s.name == "BINORMAL") return s.index == 0 ? 23 : -1;
  if (s.name == "FOG") return s.index == 0 ? 24 : -1;
  if (s.name == "BLENDWEIGHT") return s.index == 0 ? 25 : -1;
  if (s.name == "BLENDINDICES") return s.index == 0 ? 26 : -1;
  // POSITION0 has no location because it leaves the vertex shader as gl_Position; 26 plus the
  // index puts 1 to 3 at 27 to 29.
  if (s.name == "POSITION") return s.index >= 1 && s.index <= 3 ? 26 + static_cast<int>(s.index) : -1;
  return -1;
}

// A non-empty profile decides the stage and options.stage is ignored; only an empty profile uses
// it. A profile outside both sets gives nullopt, which translateInThisProcess reports as invalid.
std::optional<ShaderStage> stageOf(const TranslateOptions& options) {
  const std::string& profile = options.profile;
  if (profile.empty()) return options.stage;
  static const std::set<std::string> vertexProfiles = {"vs_1_1", "vs_2_0", "vs_2_a", "vs_2_sw", "vs_3_0", "vs_3_sw"};
  static const std::set<std::string> pixelProfiles = {"ps_2_0", "ps_2_a", "ps_2_b", "ps_2_sw", "ps_3_0", "ps_3_sw"};
  if (vertexProfiles.count(profile)) return ShaderStage::Vertex;
  if (pixelProfiles.count(profile)) return ShaderStage::Pixel;
  return std::nullopt;
}

// Runs the whole pipeline in the calling process; a step that refuses the source returns at once
// with its message in errors. A crash inside glslang would take this process with it, which is why
// translate() sends the source through the checking process first.
TranslateResult translateInThisProcess(const std::string& source, const TranslateOptions& options) {
  TranslateResult result;
  const std::optional<ShaderStage> knownStage = stageOf(options);
  if (!knownStage) {
    result.errors = options.sourceName + ": error: invalid profile '" + options.profile + "'\n";
    return result;
  }
  const ShaderStage stage = *knownStage;
  result.shader.stage = stage;

  initializeGlslang();
  const EShLanguage language = stage == ShaderStage::Vertex ? EShLangVertex : EShLangFragment;
  const EShMessages messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl |
                                                        EShMsgHlslDX9Compatible | EShMsgHlslLegalization);
  // Macros become #define lines ahead of the source. A nameless entry is skipped, as its
  // definition would otherwise be read as the macro's name.
  std::string preamble;
  for (const auto& [name, definition] : options.macros)
    if (!name.empty()) preamble += "#define " + name + " " + definition + "\n";

  // glslang keeps these pointers instead of copying the text, so text, length, name and preamble
  // must outlive both shaders that setUp prepares.
  const char* text = source.c_str();
  const int length = static_cast<int>(source.size());
  const char* name = options.sourceName.c_str();
  // Shared by the real parse and the later preprocessing run, so both see the same macros and
  // settings and the scanned text matches the compiled one.
  auto setUp = [&](glslang::TShader& shader) {
    shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
    shader.setPreamble(preamble.c_str());
    shader.setEntryPoint(options.entryPoint.c_str());
    shader.setSourceEntryPoint(options.entryPoint.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    shader.setHlslIoMapping(true);
  };

  HandlerIncluder includer(options.includeHandler);
  glslang::TShader shader(language);
  setUp(shader);
  if (!shader.parse(GetDefaultResources(), 100, false, messages, includer)) {
    result.errors = formatLog(shader.getInfoLog());
    if (result.errors.empty()) result.errors = options.sourceName + ": error: compilation failed\n";
    return result;
  }
  std::string warnings = formatLog(shader.getInfoLog());

  std::vector<uint32_t> spirv;
  {
    // The inner block destroys the program before the shader, which TProgram refers to without
    // owning.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages)) {
      result.errors = formatLog(program.getInfoLog());
      if (result.errors.empty()) result.errors = options.sourceName + ": error: link failed\n";
      return result;
    }
    // glslang only warns about a missing entry point and then builds an empty shader.
    if (std::string(program.getInfoLog()).find("Entry point not found") != std::string::npos) {
      result.errors = options.sourceName + ": error: entry point '" + options.entryPoint + "' not found\n";
      return result;
    }
    glslang::SpvOptions spvOptions;
    spvOptions.disableOptimizer = false;  // runs the HLSL legalisation passes
    spv::SpvBuildLogger logger;
    glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &logger, &spvOptions);
    std::string messagesText = logger.getAllMessages();
    if (spirv.empty()) {
      result.errors = options.sourceName + ": error: SPIR-V generation failed\n" + messagesText;
      return result;
    }
  }
  {
    // D3DX leaves constants the shader never reads out of the table; drop them from the block too.
    spvtools::Optimizer optimizer(SPV_ENV_VULKAN_1_0);
    optimizer.RegisterPass(spvtools::CreateEliminateDeadMembersPass());
    std::vector<uint32_t> optimized;
    // If the pass fails, the module from glslang stays in use; it only holds more members.
    if (optimizer.Run(spirv.data(), spirv.size(), &optimized)) spirv.swap(optimized);
  }

  // Declaration order, registers and initialisers come from the preprocessed text.
  std::map<std::string, GlobalDecl> globals;
  {
    glslang::TShader pre(language);
    setUp(pre);
    std::string preprocessed;
    // If this fails, globals stays empty and translation goes on: registers then follow block
    // order and no defaults are known. Includes are fetched through the handler again for this
    // run.
    if (pre.preprocess(GetDefaultResources(), 100, ENoProfile, false, false, messages, &preprocessed, includer))
      globals = scanGlobals(preprocessed);
  }

  try {
    translateSpirv(std::move(spirv), stage, options, globals, result.shader);
  } catch (const TranslateError& e) {
    result.errors = e.text;
    result.shader = TranslatedShader{};
    result.shader.stage = stage;
    return result;
  } catch (const spirv_cross::CompilerError& e) {
    std::string what = e.what();
    // SPIRV-Cross throws this when the offsets set by Layout match no block layout that GLSL can
    // state; the replacement text says it in terms of the HLSL struct.
    if (what.find("Buffer block cannot be expressed") != std::string::npos)
      what = "structure constants need every member that is smaller than a float4 to be followed by a "
             "float4-sized member (each member takes its own register)";
    result.errors = options.sourceName + ": error: " + what + "\n";
    result.shader = TranslatedShader{};
    result.shader.stage = stage;
    return result;
  }
  // Warnings go out in errors even on success, so callers must look at success and not at whether
  // errors is empty.
  result.errors = warnings;
  result.success = true;
  return result;
}

}  // namespace ZylHlsl
