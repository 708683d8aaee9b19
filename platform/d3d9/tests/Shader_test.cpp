// HLSL programs drawn through the OpenGL back-end, checked pixel by pixel.
#include <cstring>
#include <string>

#include "support/DeviceFixture.h"

namespace {

// The vector stands on the left of mul, so it is a row vector and a translation belongs in the
// matrix's fourth row. Colour and texture coordinates pass through unchanged.
const char* kVertexSource = R"(
float4x4 transform;
struct Output { float4 position : POSITION; float4 colour : COLOR0; float2 uv : TEXCOORD0; };
Output main(float3 position : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0) {
  Output o;
  o.position = mul(float4(position, 1.0), transform);
  o.colour = colour;
  o.uv = uv;
  return o;
}
)";

// With SetUp's white texture and a tint of ones, the product is just the vertex colour, which lets
// the tests compare exact values.
const char* kPixelSource = R"(
sampler2D image;
float4 tint;
float4 main(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
  return colour * tint * tex2D(image, uv);
}
)";

// The layout must match the declaration in SetUp: position at byte 0, colour at 12 after three
// floats, coordinates at 16, 24 bytes in all.
struct Vertex {
  float x, y, z;
  D3DCOLOR colour;
  float u, v;
};

// SetUp binds a complete pipeline, so a test only has to change the state it is about, call draw()
// and read the target. Blending, culling and the alpha test are left at the device's defaults.
class ShaderTest : public GLDeviceTest {
 protected:
  void SetUp() override {
    GLDeviceTest::SetUp();
    compileShader(mDevice, kVertexSource, "vs_3_0", &mVertexShader, &mVertexConstants);
    // A failed ASSERT inside a helper returns from that helper only, so SetUp has to look for the
    // failure itself before going on.
    if (HasFatalFailure()) return;
    compileShader(mDevice, kPixelSource, "ps_3_0", &mPixelShader, &mPixelConstants);
    if (HasFatalFailure()) return;

    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    ASSERT_EQ(mDevice->CreateVertexDeclaration(elements, &mDeclaration), D3D_OK);
    // Room for six vertices, the two triangles of a brushQuad; draw() must not be given more. The
    // dynamic usage is what permits its discarding lock.
    ASSERT_EQ(mDevice->CreateVertexBuffer(sizeof(Vertex) * 6, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                          D3DPOOL_DEFAULT, &mVertices, nullptr),
              D3D_OK);
    ASSERT_EQ(D3DXCreateTexture(mDevice, 1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mWhite), D3D_OK);
    D3DLOCKED_RECT locked;
    mWhite->LockRect(0, &locked, nullptr, 0);
    // A single texel of four 0xFF bytes is opaque white, so sampling gives 1 in every channel
    // whatever the coordinates.
    std::memset(locked.pBits, 0xFF, 4);
    mWhite->UnlockRect(0);

    mDevice->SetVertexShader(mVertexShader);
    mDevice->SetPixelShader(mPixelShader);
    mDevice->SetVertexDeclaration(mDeclaration);
    mDevice->SetStreamSource(0, mVertices, 0, sizeof(Vertex));
    // The sampler's index is asked of the constant table, so the texture lands on whichever stage
    // the compiler gave to image.
    mDevice->SetTexture(mPixelConstants->GetSamplerIndex(mPixelConstants->GetConstantByName(nullptr, "image")), mWhite);
    // Depth testing is off, so later quads cover earlier ones in drawing order; DepthTestAndWrite
    // turns it on again.
    mDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    setMatrix(identity());
    const float white[4] = {1, 1, 1, 1};
    mPixelConstants->SetFloatArray(mDevice, mPixelConstants->GetConstantByName(nullptr, "tint"), white, 4);
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  }
  void TearDown() override {
    for (IUnknown* object : std::initializer_list<IUnknown*>{mVertexShader, mPixelShader, mVertexConstants,
                                                             mPixelConstants, mDeclaration, mVertices, mWhite})
      if (object) object->Release();
    GLDeviceTest::TearDown();
  }
  static D3DXMATRIX identity() {
    D3DXMATRIX m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
  }
  // The shader keeps this matrix for all following draws until it is set again. A failed ASSERT
  // leaves only this method; the calling test carries on.
  void setMatrix(const D3DXMATRIX& m) {
    ASSERT_EQ(mVertexConstants->SetMatrix(mDevice, mVertexConstants->GetConstantByName(nullptr, "transform"), &m),
              D3D_OK);
  }
  void draw(const std::vector<Vertex>& vertices, D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST) {
    void* data = nullptr;
    // Discarding gives each call fresh memory to fill from the start, so a draw that is still
    // pending keeps its own vertices.
    ASSERT_EQ(mVertices->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(Vertex));
    mVertices->Unlock();
    // A list uses three vertices per triangle, so 6 give 2. The other branch suits strips and
    // fans, where each vertex after the first two adds a triangle: 4 give 2.
    const UINT primitives = type == D3DPT_TRIANGLELIST ? static_cast<UINT>(vertices.size() / 3)
                                                       : static_cast<UINT>(vertices.size() - 2);
    ASSERT_EQ(mDevice->DrawPrimitive(type, 0, primitives), D3D_OK);
  }
  // A quad of pixel rectangle [left, right) x [top, bottom) placed as the 2D brush places it:
  // truncated edges plus the renderer's texel offsets (-0.5, +0.5), y turned upwards.
  std::vector<Vertex> brushQuad(float left, float top, float right, float bottom, D3DCOLOR colour) {
    const float w = kSize, h = kSize;
    // With a 256-pixel target, x(10) is 9.5 / 128 - 1, which maps to 9.5 on screen. Direct3D 9
    // puts pixel centres at whole numbers, so edges at -0.5 and 9.5 take in centres 0 to 9
    // exactly. In y, 246.5 counted from the bottom is likewise 9.5 from the top.
    auto x = [&](float v) { return (static_cast<float>(static_cast<int>(v)) - 0.5f) / (w * 0.5f) - 1.0f; };
    auto y = [&](float v) { return (static_cast<float>(static_cast<int>(h - v)) + 0.5f) / (h * 0.5f) - 1.0f; };
    const Vertex a{x(left), y(top), 0, colour, 0, 0}, b{x(right), y(top), 0, colour, 1, 0},
        c{x(left), y(bottom), 0, colour, 0, 1}, d{x(right), y(bottom), 0, colour, 1, 1};
    // Both triangles, a-b-c and c-b-d, run clockwise on screen, so the default culling keeps them.
    return {a, b, c, c, b, d};
  }

  ID3DXConstantTable* mVertexConstants = nullptr;
  ID3DXConstantTable* mPixelConstants = nullptr;
  IDirect3DVertexShader9* mVertexShader = nullptr;
  IDirect3DPixelShader9* mPixelShader = nullptr;
  IDirect3DVertexDeclaration9* mDeclaration = nullptr;
  IDirect3DVertexBuffer9* mVertices = nullptr;
  IDirect3DTexture9* mWhite = nullptr;
};

}  // namespace

TEST_F(ShaderTest, BrushQuadCoversExactlyItsPixels) {
  draw(brushQuad(0, 0, 10, 10, 0xFFFF0000u));
  const auto image = readTarget();
  // The loop goes two pixels past the quad's right and bottom edges, so a quad one pixel too large
  // fails as surely as one too small.
  for (UINT y = 0; y < 12; ++y)
    for (UINT x = 0; x < 12; ++x)
      EXPECT_EQ(pixel(image, x, y), (x < 10 && y < 10) ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;
}

TEST_F(ShaderTest, TranslationThroughTheConstantTableMovesByPixels) {
  // Clockwise on screen (top-left, top-right, bottom-left): drawn with the default culling.
  const std::vector<Vertex> triangle = {{-0.5f, 0.5f, 0, 0xFF00FF00u, 0, 0},
                                        {0.5f, 0.5f, 0, 0xFF00FF00u, 0, 0},
                                        {-0.5f, -0.5f, 0, 0xFF00FF00u, 0, 0}};
  draw(triangle);
  auto image = readTarget();
  // Before the move, the right-angled corner is at pixel (64, 64): (70, 70) lies just inside it
  // and (60, 60) just outside.
  EXPECT_EQ(pixel(image, 70, 70), 0xFF00FF00u);
  EXPECT_EQ(pixel(image, 60, 60), 0xFF000000u);
  // Row vectors: translation in the fourth row; +0.25 in x is 32 pixels right, +0.25 in y 32 up.
  D3DXMATRIX moved = identity();
  moved.m[3][0] = 0.25f;
  moved.m[3][1] = 0.25f;
  setMatrix(moved);
  // Without this clear the first triangle would stay on the target, and the last check, that (70,
  // 70) is black, would fail.
  mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  draw(triangle);
  image = readTarget();
  // Pixels next to the moved corner (96, 32); centres exactly on an edge are left out.
  EXPECT_EQ(pixel(image, 97, 33), 0xFF00FF00u);
  EXPECT_EQ(pixel(image, 95, 40), 0xFF000000u);
  EXPECT_EQ(pixel(image, 100, 31), 0xFF000000u);
  EXPECT_EQ(pixel(image, 70, 70), 0xFF000000u);
}

TEST_F(ShaderTest, CullingDropsCounterClockwiseByDefault) {
  // Culling: D3D9 culls counter-clockwise by default and keeps clockwise.
  mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  // In pixels of the 256-wide target this triangle has its corners at (0, 0), (128, 0) and (0,
  // 128), so it contains (10, 10). The next one starts at (128, 0), goes down and then to the top
  // right, and contains (138, 10).
  const std::vector<Vertex> clockwise = {{-1, 1, 0, 0xFFFFFFFFu, 0, 0}, {0, 1, 0, 0xFFFFFFFFu, 0, 0},
                                         {-1, 0, 0, 0xFFFFFFFFu, 0, 0}};
  const std::vector<Vertex> counterClockwise = {{0, 1, 0, 0xFFFFFFFFu, 0, 0}, {0, 0, 0, 0xFFFFFFFFu, 0, 0},
                                                {1, 1, 0, 0xFFFFFFFFu, 0, 0}};
  draw(clockwise);
  draw(counterClockwise);
  auto image = readTarget();
  EXPECT_EQ(pixel(image, 10, 10), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(image, 138, 10), 0xFF000000u);
  // The same two draws with the opposite mode must swap the results, which rules out a triangle
  // missing for some reason other than its winding.
  mDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  draw(clockwise);
  draw(counterClockwise);
  image = readTarget();
  EXPECT_EQ(pixel(image, 10, 10), 0xFF000000u);
  EXPECT_EQ(pixel(image, 138, 10), 0xFFFFFFFFu);
}

TEST_F(ShaderTest, AlphaTestAndBlending) {
  mDevice->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  mDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  // The reference is on a 0 to 255 scale: 0x66 is 102 and fails the test of being greater than
  // 127, while 0x99 is 153 and passes.
  mDevice->SetRenderState(D3DRS_ALPHAREF, 127);
  draw(brushQuad(0, 0, 8, 8, 0x66FFFFFFu));   // alpha 0.4: discarded
  draw(brushQuad(8, 0, 16, 8, 0x99FFFFFFu));  // alpha 0.6: kept
  auto image = readTarget();
  EXPECT_EQ(pixel(image, 4, 4), 0xFF000000u);
  // Blending is still off, so the source alpha may be stored as it is; only the colour channels
  // are compared.
  EXPECT_EQ(pixel(image, 12, 4) & 0x00FFFFFFu, 0x00FFFFFFu);
  mDevice->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);

  mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
  mDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  mDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  mDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // Alpha 0x80 is 128 / 255, about 0.502. Red becomes 255 x 0.502 = 128 and the blue beneath keeps
  // 255 x 0.498 = 127; the tolerance of 2 allows for rounding.
  draw(brushQuad(0, 0, 8, 8, 0x80FF0000u));
  image = readTarget();
  const uint32_t mixed = pixel(image, 4, 4);
  EXPECT_NEAR(static_cast<int>((mixed >> 16) & 0xFF), 128, 2);
  EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 127, 2);
}

TEST_F(ShaderTest, DepthTestAndWrite) {
  mDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  // Depth is cleared to 1.0, the farthest value, so the first triangle passes wherever it falls.
  mDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  auto quad = [](float z, D3DCOLOR colour) {
    // Three corners make one triangle over the top-left half of the target, enough to cover the
    // tested pixel (10, 10). With the identity matrix w is 1, so z reaches the depth test
    // unchanged.
    return std::vector<Vertex>{{-1, 1, z, colour, 0, 0}, {1, 1, z, colour, 0, 0}, {-1, -1, z, colour, 0, 0}};
  };
  draw(quad(0.5f, 0xFFFF0000u));
  draw(quad(0.7f, 0xFF00FF00u));  // behind: fails LESSEQUAL
  EXPECT_EQ(pixel(readTarget(), 10, 10), 0xFFFF0000u);
  mDevice->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  draw(quad(0.3f, 0xFF0000FFu));  // in front, drawn but not written
  // Had the previous draw stored its 0.3, this one at 0.4 would fail and the pixel would stay
  // blue. Green proves that the stored depth is still 0.5.
  draw(quad(0.4f, 0xFF00FF00u));  // still passes against 0.5
  EXPECT_EQ(pixel(readTarget(), 10, 10), 0xFF00FF00u);
}

TEST(ShaderCompile, SyntaxErrorFillsTheErrorBuffer) {
  // The semicolon after the returned value is missing on purpose. Compiling needs no device, so
  // this test does without the fixture.
  const char* broken = "float4 main(float4 p : POSITION) : POSITION { return p }";
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* errors = nullptr;
  ID3DXConstantTable* table = nullptr;
  EXPECT_TRUE(FAILED(D3DXCompileShader(broken, std::strlen(broken), nullptr, nullptr, "main", "vs_3_0", 0, &code,
                                       &errors, &table)));
  EXPECT_EQ(code, nullptr);
  EXPECT_EQ(table, nullptr);
  // The message buffer is read next, so a null pointer has to stop the test here.
  ASSERT_NE(errors, nullptr);
  const std::string text(static_cast<const char*>(errors->GetBufferPointer()));
  EXPECT_NE(text.find("error"), std::string::npos) << text;
  // The caller owns the message buffer, even though the compile failed.
  errors->Release();
}
