[vertexcode:hlsl]
float4x4 modelViewProjMatrix;
float4x4 modelMatrix;
struct VertexInput {
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
};
struct VertexOutput {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float3 world : TEXCOORD1;
    float3 normal : TEXCOORD2;
};
VertexOutput main(VertexInput input)
{
    VertexOutput output;
    output.position = mul(float4(input.position, 1.0), modelViewProjMatrix);
    output.uv = input.uv;
    output.world = mul(float4(input.position, 1.0), modelMatrix).xyz;
    output.normal = mul(float4(input.normal, 0.0), modelMatrix).xyz;
    return output;
}
[fragmentcode:hlsl]
// Fills the G-buffer: world position, normal packed into 0..1, diffuse colour with the
// luminosity in its alpha, specular colour with the shininess in its alpha.
sampler2D diffuseTexture;
float4 shading;
float luminosity;
float4 specularColor;
struct GBufferOutput {
    float4 position : COLOR0;
    float4 normal : COLOR1;
    float4 diffuse : COLOR2;
    float4 specular : COLOR3;
};
GBufferOutput main(float2 uv : TEXCOORD0, float3 world : TEXCOORD1, float3 normal : TEXCOORD2)
{
    GBufferOutput output;
    output.position = float4(world, 1.0);
    output.normal = float4(normalize(normal) * 0.5 + 0.5, 1.0);
    output.diffuse = float4(tex2D(diffuseTexture, uv).rgb * shading.rgb, luminosity);
    output.specular = specularColor;
    return output;
}
