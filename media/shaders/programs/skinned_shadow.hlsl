[vertexcode:hlsl]
// Depth of skinned meshes into the shadow stage's target (palette in skinning.hlsl).
float4x4 modelViewProjMatrix;
#include shaders/programs/skinning.hlsl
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
    float3 position = skinPosition(input.position, input.weights, input.indices);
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
