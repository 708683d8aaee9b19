[vertexcode:hlsl]
// Any vertex layout with the position first; the direction from the sphere's centre picks
// the colour.
float4x4 modelViewProjMatrix;
struct VertexInput {
    float3 position : POSITION;
};
struct VertexOutput {
    float4 position : POSITION;
    float3 direction : TEXCOORD0;
};
VertexOutput main(VertexInput input)
{
    VertexOutput output;
    output.position = mul(float4(input.position, 1.0), modelViewProjMatrix);
    output.direction = input.position;
    return output;
}
[fragmentcode:hlsl]
float4 horizonColor;
float4 middleColor;
float4 zenithColor;
float4 main(float3 direction : TEXCOORD0) : COLOR0
{
    float up = saturate(normalize(direction + float3(0.0, 0.0, 0.00001)).y);
    float4 colour = up < 0.5 ? lerp(horizonColor, middleColor, up * 2.0) : lerp(middleColor, zenithColor, up * 2.0 - 1.0);
    return float4(colour.rgb, 1.0);
}
