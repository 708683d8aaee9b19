[vertexcode:hlsl]
// One tube vertex: position, normal, (u along the curve, v around the tube), colour.
float4x4 modelViewProjMatrix;
struct VertexInput {
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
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
// The part of the tube past the activation head is not drawn.
float splineStart;
float4 main(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0
{
    clip(splineStart - uv.x);
    return color;
}
