[vertexcode:hlsl]
struct VertexInput {
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};
struct VertexOutput {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};
VertexOutput main(VertexInput input)
{
    VertexOutput output;
    output.position = float4(input.position, 1.0);
    output.uv = input.uv;
    return output;
}
[fragmentcode:hlsl]
sampler2D layerTexture;
float4 layerColor;
float4 layerDarkColor;
float4 main(float2 uv : TEXCOORD0) : COLOR0
{
    float4 texel = tex2D(layerTexture, uv);
    return float4(lerp(layerDarkColor.rgb, layerColor.rgb, texel.rgb), texel.a * layerColor.a);
}
