[vertexcode:hlsl]
float4x4 modelViewProjMatrix;
struct VertexInput {
    float3 position : POSITION;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
};
struct VertexOutput {
    float4 position : POSITION;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
};
VertexOutput main(VertexInput input)
{
    VertexOutput output;
    output.position = mul(float4(input.position, 1.0), modelViewProjMatrix);
    output.color = input.color;
    output.uv = input.uv;
    return output;
}
[fragmentcode:hlsl]
sampler2D image;
float opacity;
float4 main(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0
{
    float4 result = tex2D(image, uv) * color;
    return float4(result.rgb, result.a * opacity);
}
