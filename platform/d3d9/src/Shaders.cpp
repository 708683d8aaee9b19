/*
 * Compiles HLSL through the translator and gives the results D3DX-style interfaces.
 * D3DXCompileShader stores each result in a registry under a fresh id, and the code buffer it
 * returns carries only a tag and that id, which findCompiledShader later turns back into the
 * shader. The constant table, the code buffer and later lookups share one CompiledShader, so
 * values set through the table land in a register image that all of them see. The registry holds
 * weak references and is guarded by a mutex.
 */
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "HlslTranslator.h"
#include "Internal.h"

namespace ZylD3D9 {

ID3DXBuffer* makeBuffer(const void* data, size_t size);

namespace {

// Marks a buffer as made here; findCompiledShader rejects code that does not begin with it.
constexpr DWORD kCodeMagic = MAKEFOURCC('Z', 'S', 'H', '1');

std::mutex sRegistryMutex;
// Weak references, so an entry does not keep its shader alive. Access it only with sRegistryMutex
// held.
std::unordered_map<uint64_t, std::weak_ptr<CompiledShader>> sRegistry;
std::atomic<uint64_t> sNextId{1};

// The "byte code" handed to CreateVertexShader/CreatePixelShader: a tag and the id of the
// compiled shader. The buffer keeps the shader alive while it exists.
class CodeBuffer : public ComObject<ID3DXBuffer> {
 public:
  explicit CodeBuffer(std::shared_ptr<CompiledShader> shader) : mShader(std::move(shader)) {
    mWords[0] = kCodeMagic;
    // The 64-bit id is split with the low half first, and findCompiledShader must join it in the
    // same order. Id 5 is stored as 5 and 0.
    mWords[1] = static_cast<DWORD>(mShader->id);
    mWords[2] = static_cast<DWORD>(mShader->id >> 32);
    mWords[3] = 0x0000FFFF;  // end token, as D3D9 byte code has one
  }
  // Points into this object, so it is valid only as long as the buffer is.
  void* GetBufferPointer() override { return mWords; }
  DWORD GetBufferSize() override { return sizeof mWords; }

 private:
  std::shared_ptr<CompiledShader> mShader;
  DWORD mWords[4];
};

// Reflection and setters for one compiled shader. The setters ignore the device argument: they
// convert the values and write them to the shader's register image, so a change affects every
// holder of that CompiledShader.
class ConstantTable : public ComObject<ID3DXConstantTable> {
 public:
  explicit ConstantTable(std::shared_ptr<CompiledShader> shader) : mShader(std::move(shader)) {}

  HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Creator = "ZylD3D9 HLSL";
    // Reports model 3.0 whatever profile was asked for at compile time.
    desc->Version = mShader->vertex ? D3DVS_VERSION(3, 0) : D3DPS_VERSION(3, 0);
    desc->Constants = static_cast<UINT>(constants().size());
    return D3D_OK;
  }

  HRESULT GetConstantDesc(D3DXHANDLE handle, D3DXCONSTANT_DESC* desc, UINT* count) override {
    const ZylHlsl::ConstantDesc* c = find(handle);
    if (!c) return D3DERR_INVALIDCALL;
    // A count of 0 on entry is a query for the number of descriptions, so desc is left untouched.
    if (count && *count == 0) {
      *count = 1;
      return D3D_OK;
    }
    if (desc) {
      // The name and default value pointers lead into the shader's own data and must not be used
      // once the shader is gone.
      desc->Name = c->name.c_str();
      // The casts carry the numeric values over unchanged, so the ZylHlsl enumerators must keep
      // the same values as their D3DX counterparts.
      desc->RegisterSet = static_cast<D3DXREGISTER_SET>(c->registerSet);
      desc->RegisterIndex = c->registerIndex;
      desc->RegisterCount = c->registerCount;
      desc->Class = static_cast<D3DXPARAMETER_CLASS>(c->constantClass);
      desc->Type = static_cast<D3DXPARAMETER_TYPE>(c->type);
      desc->Rows = c->rows;
      desc->Columns = c->columns;
      desc->Elements = c->elements;
      desc->StructMembers = static_cast<UINT>(c->members.size());
      desc->Bytes = c->bytes;
      desc->DefaultValue = c->defaultValue.empty() ? nullptr : c->defaultValue.data();
    }
    if (count) *count = 1;
    return D3D_OK;
  }

  UINT GetSamplerIndex(D3DXHANDLE handle) override {
    const ZylHlsl::ConstantDesc* c = find(handle);
    if (!c || c->registerSet != ZylHlsl::RegisterSet::Sampler) return static_cast<UINT>(-1);
    return c->registerIndex;
  }

  D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) override {
    if (parent) {
      const ZylHlsl::ConstantDesc* c = find(parent);
      if (!c || index >= c->members.size()) return nullptr;
      return c->members[index].name.c_str() == nullptr ? nullptr : memberHandle(*c, index);
    }
    if (index >= constants().size()) return nullptr;
    // The name pointer doubles as the handle. It stays valid because the constants are not
    // modified after compilation.
    return constants()[index].name.c_str();
  }

  D3DXHANDLE GetConstantByName(D3DXHANDLE parent, LPCSTR name) override {
    if (!name || parent) return nullptr;
    for (const auto& c : constants())
      if (c.name == name) return c.name.c_str();
    return nullptr;
  }

  D3DXHANDLE GetConstantElement(D3DXHANDLE handle, UINT index) override { return nullptr; }

  HRESULT SetDefaults(IDirect3DDevice9* device) override {
    // Constants without a default keep whatever value they have now.
    for (const auto& c : constants())
      if (!c.defaultValue.empty()) write(c, c.defaultValue.data(), c.defaultValue.size(), Source::Float);
    return D3D_OK;
  }

  HRESULT SetBool(IDirect3DDevice9*, D3DXHANDLE h, BOOL value) override { return setValues(h, &value, 1, Source::Bool); }
  HRESULT SetBoolArray(IDirect3DDevice9*, D3DXHANDLE h, const BOOL* values, UINT count) override {
    return setValues(h, values, count, Source::Bool);
  }
  HRESULT SetInt(IDirect3DDevice9*, D3DXHANDLE h, INT value) override { return setValues(h, &value, 1, Source::Int); }
  HRESULT SetIntArray(IDirect3DDevice9*, D3DXHANDLE h, const INT* values, UINT count) override {
    return setValues(h, values, count, Source::Int);
  }
  HRESULT SetFloat(IDirect3DDevice9*, D3DXHANDLE h, FLOAT value) override {
    return setValues(h, &value, 1, Source::Float);
  }
  HRESULT SetFloatArray(IDirect3DDevice9*, D3DXHANDLE h, const FLOAT* values, UINT count) override {
    return setValues(h, values, count, Source::Float);
  }
  HRESULT SetVector(IDirect3DDevice9* device, D3DXHANDLE h, const D3DXVECTOR4* vector) override {
    return SetVectorArray(device, h, vector, 1);
  }
  HRESULT SetVectorArray(IDirect3DDevice9*, D3DXHANDLE h, const D3DXVECTOR4* vectors, UINT count) override {
    const ZylHlsl::ConstantDesc* c = find(h);
    if (!c || !vectors) return D3DERR_INVALIDCALL;
    // Samplers have no place in the register image, so setting one succeeds without doing
    // anything.
    if (c->registerSet == ZylHlsl::RegisterSet::Sampler) return D3D_OK;
    // Each vector fills one row (`columns` components) of the constant.
    const UINT rows = c->rows * c->elements;
    std::vector<float> values;
    // Surplus vectors are dropped, as are surplus components: for a float3, x, y and z are kept
    // and w is lost.
    for (UINT k = 0; k < count && k < rows; ++k) {
      const float v[4] = {vectors[k].x, vectors[k].y, vectors[k].z, vectors[k].w};
      for (UINT col = 0; col < c->columns && col < 4; ++col) values.push_back(v[col]);
    }
    write(*c, values.data(), values.size(), Source::Float);
    return D3D_OK;
  }
  HRESULT SetMatrix(IDirect3DDevice9* device, D3DXHANDLE h, const D3DXMATRIX* matrix) override {
    return SetMatrixArray(device, h, matrix, 1);
  }
  HRESULT SetMatrixArray(IDirect3DDevice9*, D3DXHANDLE h, const D3DXMATRIX* matrices, UINT count) override {
    const ZylHlsl::ConstantDesc* c = find(h);
    if (!c || !matrices) return D3DERR_INVALIDCALL;
    if (c->registerSet == ZylHlsl::RegisterSet::Sampler) return D3D_OK;
    // Element (r, c) of each matrix goes to the constant's (r, c) whatever its packing.
    std::vector<float> values;
    // Values are gathered row by row, which is the order write() expects; it does the transposing
    // for column-major constants. A constant of 4 rows and 3 columns takes 12 values from each
    // matrix.
    for (UINT e = 0; e < count && e < c->elements; ++e)
      for (UINT r = 0; r < c->rows && r < 4; ++r)
        for (UINT col = 0; col < c->columns && col < 4; ++col) values.push_back(matrices[e].m[r][col]);
    write(*c, values.data(), values.size(), Source::Float);
    return D3D_OK;
  }

 private:
  // The caller's number type. It matters in write(), where floats bound for an integer constant
  // are rounded.
  enum class Source { Float, Int, Bool };

  const std::vector<ZylHlsl::ConstantDesc>& constants() const { return mShader->shader->constants; }

  D3DXHANDLE memberHandle(const ZylHlsl::ConstantDesc& parent, UINT index) { return parent.members[index].name.c_str(); }

  // Handles are the name pointers this table gave out; any other pointer is read as a name.
  const ZylHlsl::ConstantDesc* find(D3DXHANDLE handle) const {
    if (!handle) return nullptr;
    // Pointer matches are tried over all constants and members before any text comparison, so
    // equal names cannot confuse a real handle. The text search covers top-level constants only.
    for (const auto& c : constants()) {
      if (c.name.c_str() == handle) return &c;
      for (const auto& m : c.members)
        if (m.name.c_str() == handle) return &m;
    }
    for (const auto& c : constants())
      if (c.name == handle) return &c;
    return nullptr;
  }

  HRESULT setValues(D3DXHANDLE h, const void* values, UINT count, Source source) {
    const ZylHlsl::ConstantDesc* c = find(h);
    if (!c || !values) return D3DERR_INVALIDCALL;
    if (c->registerSet == ZylHlsl::RegisterSet::Sampler) return D3D_OK;
    // Everything passes through float so that write() needs just one input type.
    std::vector<float> converted(count);
    for (UINT i = 0; i < count; ++i) {
      switch (source) {
        case Source::Float: converted[i] = static_cast<const float*>(values)[i]; break;
        case Source::Int: converted[i] = static_cast<float>(static_cast<const INT*>(values)[i]); break;
        case Source::Bool: converted[i] = static_cast<const BOOL*>(values)[i] ? 1.0f : 0.0f; break;
      }
    }
    write(*c, converted.data(), converted.size(), source);
    return D3D_OK;
  }

  // Values in logical order (element, row, column), converted to the declared type and placed in
  // the register image: one register per row (or per column for column-major matrices).
  void write(const ZylHlsl::ConstantDesc& c, const float* values, size_t count, Source source) {
    std::vector<uint8_t>& registers = mShader->registers;
    const UINT perElement = c.rows * c.columns;
    // Extra input is ignored. If rows or columns is 0 the total is 0 too, so the divisions in the
    // loop never see a zero divisor.
    const size_t total = std::min<size_t>(count, static_cast<size_t>(perElement) * c.elements);
    // Array elements start on a register boundary: 12 registers for 3 elements give 4 each.
    const size_t registersPerElement = c.elements ? c.registerCount / c.elements : 0;
    const size_t base = static_cast<size_t>(c.registerIndex) * 16;
    // The limit is the end of the constant's own registers or of the image, whichever comes first,
    // so a write cannot spill into the next constant.
    const size_t end = std::min(registers.size(), base + static_cast<size_t>(c.registerCount) * 16);
    for (size_t i = 0; i < total; ++i) {
      const size_t element = i / perElement, within = i % perElement;
      const size_t row = within / c.columns, column = within % c.columns;
      size_t offset = base + element * registersPerElement * 16;
      // Take a 4x4 matrix at register 4, so base is 64, and value 6, which is row 1, column 2.
      // Column-major puts it at 64 + 32 + 4 = 100, row-major at 64 + 16 + 8 = 88.
      if (c.constantClass == ZylHlsl::ConstantClass::MatrixColumns)
        offset += column * 16 + row * 4;
      else
        offset += row * 16 + column * 4;
      // This skips instead of stopping because column-major offsets do not rise steadily. With
      // only 3 registers, value 3 falls at byte 48 and is dropped, yet value 4 belongs at byte 4.
      if (offset + 4 > end) continue;
      const float value = values[i];
      uint8_t* target = registers.data() + offset;
      if (c.type == ZylHlsl::ConstantType::Int) {
        // Float input rounds to the nearest integer, halves away from zero, so 2.5 becomes 3.
        const int32_t v = source == Source::Float ? static_cast<int32_t>(std::lround(value)) : static_cast<int32_t>(value);
        std::memcpy(target, &v, 4);
      } else if (c.type == ZylHlsl::ConstantType::Bool) {
        const uint32_t v = value != 0.0f ? 1u : 0u;
        std::memcpy(target, &v, 4);
      } else {
        std::memcpy(target, &value, 4);
      }
    }
    // Moves on with each call, even if no value fitted, so a new version does not prove that any
    // bytes changed.
    ++mShader->version;
  }

  std::shared_ptr<CompiledShader> mShader;
};

}  // namespace

// Turns code made by CodeBuffer back into its shader, or returns null if the tag is wrong or the
// shader is gone. Once the tag matches, two more words are read, so the caller's array must hold
// them.
std::shared_ptr<CompiledShader> findCompiledShader(const DWORD* function) {
  if (!function || function[0] != kCodeMagic) return nullptr;
  const uint64_t id = static_cast<uint64_t>(function[1]) | (static_cast<uint64_t>(function[2]) << 32);
  std::lock_guard<std::mutex> lock(sRegistryMutex);
  auto found = sRegistry.find(id);
  if (found == sRegistry.end()) return nullptr;
  // Locking the weak reference either yields an owning pointer or shows that the last owner has
  // gone; in that case the dead entry is removed.
  std::shared_ptr<CompiledShader> shader = found->second.lock();
  if (!shader) sRegistry.erase(found);
  return shader;
}

}  // namespace ZylD3D9

using namespace ZylD3D9;

HRESULT D3DXCompileShader(LPCSTR source, UINT length, const D3DXMACRO* defines, LPD3DXINCLUDE include,
                          LPCSTR function, LPCSTR profile, DWORD flags, LPD3DXBUFFER* shader, LPD3DXBUFFER* errors,
                          LPD3DXCONSTANTTABLE* constantTable) {
  // The outputs are cleared before any check, so they hold null on every early return.
  if (shader) *shader = nullptr;
  if (errors) *errors = nullptr;
  if (constantTable) *constantTable = nullptr;
  if (!source || !profile) return D3DERR_INVALIDCALL;
  const std::string profileName = profile;
  // Only the prefix picks the stage: "vs_2_0" is a vertex shader, and a profile with neither
  // prefix is refused.
  const bool vertex = profileName.rfind("vs_", 0) == 0;
  if (!vertex && profileName.rfind("ps_", 0) != 0) return D3DERR_INVALIDCALL;

  ZylHlsl::TranslateOptions options;
  options.stage = vertex ? ZylHlsl::ShaderStage::Vertex : ZylHlsl::ShaderStage::Pixel;
  options.profile = profileName;
  options.entryPoint = function ? function : "main";
  // The macro list ends at the first entry with a null name. A macro without a definition is
  // passed on as an empty string.
  for (const D3DXMACRO* d = defines; d && d->Name; ++d) options.macros.emplace_back(d->Name, d->Definition ? d->Definition : "");
  options.vertexFixup = vertex;
  options.alphaTest = !vertex;
  // A length of 0 means the source is null-terminated and is measured here.
  const std::string text(source, length ? length : std::strlen(source));
  ZylHlsl::TranslateResult result = ZylHlsl::translate(text, options);
  if (!result.success) {
    if (errors) {
      const std::string message = result.errors.empty() ? std::string("compilation failed") : result.errors;
      *errors = makeBuffer(message.c_str(), message.size() + 1);
    }
    return E_FAIL;
  }
  // Messages can accompany a successful compile as well. The extra byte keeps the terminating null
  // in the buffer.
  if (errors && !result.errors.empty()) *errors = makeBuffer(result.errors.c_str(), result.errors.size() + 1);

  auto compiled = std::make_shared<CompiledShader>();
  compiled->vertex = vertex;
  compiled->shader = std::make_shared<ZylHlsl::TranslatedShader>(std::move(result.shader));
  // Each register takes 16 bytes, four 4-byte components, so 10 registers give 160 zeroed bytes.
  // The setters in ConstantTable write here.
  compiled->registers.assign(static_cast<size_t>(compiled->shader->floatRegisterCount) * 16, 0);
  compiled->id = sNextId++;
  {
    std::lock_guard<std::mutex> lock(sRegistryMutex);
    // Entries whose shaders have died are swept on each successful compile, which keeps the map
    // from growing without end. The erase result must become the iterator, as the erased one is no
    // longer valid.
    for (auto it = sRegistry.begin(); it != sRegistry.end();)
      it = it->second.expired() ? sRegistry.erase(it) : std::next(it);
    sRegistry[compiled->id] = compiled;
  }
  // The entry is registered by now, so the code can be looked up as soon as the caller has it. If
  // neither output is wanted, the shader dies on return and its entry waits for a later sweep.
  if (shader) *shader = new CodeBuffer(compiled);
  if (constantTable) *constantTable = new ConstantTable(compiled);
  return D3D_OK;
}
