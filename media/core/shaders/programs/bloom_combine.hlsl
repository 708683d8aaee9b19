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
float glow;
float viberance;
float contrast;
float4 main(float2 uv : TEXCOORD0) : COLOR0
{
    float3 color = tex2D(inputTexture, uv).rgb;
    float grey = dot(color, float3(0.299, 0.587, 0.114));
    color = lerp(float3(grey, grey, grey), color, viberance);
    color = saturate((color - 0.5) * contrast + 0.5);
    return float4(color * glow, 0.0);
}
