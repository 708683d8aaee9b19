[vertexcode:hlsl]
float4x4 modelViewProjMatrix;
struct VertexOutput {
    float4 position : POSITION;
    float4 color : COLOR0;
};
VertexOutput main(float3 position : POSITION, float4 color : COLOR0)
{
    VertexOutput output;
    output.position = mul(float4(position, 1.0), modelViewProjMatrix);
    output.color = color;
    return output;
}

[fragmentcode:hlsl]
float opacity;
float4 main(float4 color : COLOR0) : COLOR0
{
    return float4(color.rgb, color.a * opacity);
}
