[vertexcode:hlsl]
// Lit skinned surfaces (fur, eyes): position, normal, texture coordinate, four blend weights and
// four bone indices (56 bytes). The programs that include this add their own pixel main.
float4x4 modelViewProjMatrix;
float4x4 modelMatrix;
#include shaders/programs/skinning.hlsl
struct VertexInput {
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float4 weights : BLENDWEIGHT;
    float4 indices : BLENDINDICES;
};
struct VertexOutput {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float3 world : TEXCOORD2;
};
VertexOutput main(VertexInput input)
{
    VertexOutput output;
    float4 skinned = float4(skinPosition(input.position, input.weights, input.indices), 1.0);
    float3 normal = skinNormal(input.normal, input.weights, input.indices);
    output.position = mul(skinned, modelViewProjMatrix);
    output.world = mul(skinned, modelMatrix).xyz;
    output.normal = mul(normal, (float3x3)modelMatrix);
    output.uv = input.uv;
    return output;
}
[fragmentcode:hlsl]
// What a lit skinned surface knows at a pixel: its normal, the ways to the light and the eye,
// and the shaded texture colour.
sampler2D diffuseTexture;
float4 shading;
float3 globalLightDirection;
float4 globalLightDiffuse;
float4 globalLightAmbient;
float3 eyepos;
float opacity;
struct PixelInput {
    float2 uv : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float3 world : TEXCOORD2;
};
struct SurfacePoint {
    float3 normal;
    float3 toLight;
    float3 toEye;
    float4 base;
};
SurfacePoint surfacePoint(PixelInput input)
{
    SurfacePoint surface;
    surface.normal = normalize(input.normal);
    surface.toLight = -normalize(globalLightDirection);
    surface.toEye = normalize(eyepos - input.world);
    surface.base = tex2D(diffuseTexture, input.uv) * shading;
    return surface;
}
