[vertexcode:hlsl]
struct VertexInput {
    float3 position : POSITION;
    float2 uv : TEXCOORD0;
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
sampler2D inputTexture;
float strength;
float4 main(float2 uv : TEXCOORD0) : COLOR0
{
    float4 color = tex2D(inputTexture, uv);
    float threshold = 1.0 - strength;
    float3 bright = saturate(color.rgb - threshold) / max(strength, 0.001);
    return float4(bright, 1.0);
}
