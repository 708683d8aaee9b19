[vertexcode:hlsl]
// Terrain page vertices: position, normal, uv (32 bytes).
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
    float3 normal : TEXCOORD1;
    float2 toEye : TEXCOORD2;
};
VertexOutput main(VertexInput input)
{
    VertexOutput output;
    float4 position = float4(input.position, 1.0);
    output.position = mul(position, modelViewProjMatrix);
    float3 world = mul(position, modelMatrix).xyz;
    output.toEye = world.xz - inverseViewMatrix[3].xz;
    output.normal = mul(input.normal, (float3x3)modelMatrix);
    output.uv = input.uv;
    return output;
}
[fragmentcode:hlsl]
sampler2D colorMap;
float nearClip;
float farClip;
float3 globalLightDirection;
float4 globalLightDiffuse;
float4 globalLightAmbient;
struct PixelInput {
    float2 uv : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float2 toEye : TEXCOORD2;
};
float4 main(PixelInput input) : COLOR0
{
    float distance = length(input.toEye);
    clip(distance - nearClip);
    clip(farClip - distance);
    float3 normal = normalize(input.normal + float3(0.0, 0.0001, 0.0));
    float light = saturate(dot(normal, -normalize(globalLightDirection + float3(0.0, -0.0001, 0.0))));
    float3 lit = saturate(globalLightAmbient.rgb + globalLightDiffuse.rgb * light);
    float4 colour = tex2D(colorMap, input.uv);
    return float4(colour.rgb * lit, 1.0);
}
