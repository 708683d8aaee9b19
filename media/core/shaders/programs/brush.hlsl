[vertexcode:hlsl]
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
    output.position = float4(input.position.xy, 0.0, 1.0);
    output.color = input.color;
    output.uv = input.uv;
    return output;
}

[fragmentcode:hlsl]
sampler2D image;
float4 main(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0
{
    return tex2D(image, uv) * color;
}
