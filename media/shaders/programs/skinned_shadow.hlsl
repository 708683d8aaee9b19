[vertexcode:hlsl]
// Depth of skinned meshes into the shadow stage's target (palette as in skinned_fur.hlsl).
float4x4 modelViewProjMatrix;
float4x3 skinPalette[64];
struct VertexInput {
    float3 position : POSITION;
    float4 weights : BLENDWEIGHT;
    float4 indices : BLENDINDICES;
};
struct VertexOutput {
    float4 position : POSITION;
    float2 depth : TEXCOORD0;
};
VertexOutput main(VertexInput input)
{
    VertexOutput output;
    float4 bind = float4(input.position, 1.0);
    float3 position = mul(bind, skinPalette[(int)input.indices.x]) * input.weights.x;
    position += mul(bind, skinPalette[(int)input.indices.y]) * input.weights.y;
    position += mul(bind, skinPalette[(int)input.indices.z]) * input.weights.z;
    position += mul(bind, skinPalette[(int)input.indices.w]) * input.weights.w;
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
