[vertexcode:hlsl]
// Terrain page vertices (position, normal, uv) flattened onto the sea level.
float4x4 modelViewProjMatrix;
float4x4 modelMatrix;
float4x4 inverseViewMatrix;
struct VertexInput {
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
};
struct VertexOutput {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float ground : TEXCOORD1;
    float2 toEye : TEXCOORD2;
};
VertexOutput main(VertexInput input)
{
    VertexOutput output;
    float4 position = float4(input.position.x, 0.0, input.position.z, 1.0);
    output.position = mul(position, modelViewProjMatrix);
    float3 world = mul(position, modelMatrix).xyz;
    output.toEye = world.xz - inverseViewMatrix[3].xz;
    output.ground = input.position.y;
    output.uv = input.uv;
    return output;
}
[fragmentcode:hlsl]
sampler2D colorMap;
float nearClip;
float farClip;
struct PixelInput {
    float2 uv : TEXCOORD0;
    float ground : TEXCOORD1;
    float2 toEye : TEXCOORD2;
};
float4 main(PixelInput input) : COLOR0
{
    float distance = length(input.toEye);
    clip(distance - nearClip);
    clip(farClip - distance);
    clip(-input.ground);
    float4 colour = tex2D(colorMap, input.uv);
    return float4(colour.rgb, 1.0);
}
