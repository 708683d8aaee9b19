[vertexcode:hlsl]
float4x4 modelViewProjMatrix;
struct VertexOutput {
    float4 position : POSITION;
    float2 depth : TEXCOORD0;
};
VertexOutput main(float3 position : POSITION)
{
    VertexOutput output;
    output.position = mul(float4(position, 1.0), modelViewProjMatrix);
    output.depth = output.position.zw;
    return output;
}
[fragmentcode:hlsl]
float4 main(float2 depth : TEXCOORD0) : COLOR0
{
    float distance = depth.x / depth.y;
    return float4(distance, distance, distance, 1.0);
}
