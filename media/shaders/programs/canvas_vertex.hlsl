[vertexcode:hlsl]
// The vertex stage every canvas program shares; each program that includes it adds its own
// pixel stage.
// The canvas vertex is in canvas units; the view matrix the canvas sets takes it straight to
// clip space.
float4x4 viewMatrix;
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
    output.position = mul(float4(input.position, 1.0), viewMatrix);
    output.color = input.color;
    output.uv = input.uv;
    return output;
}
