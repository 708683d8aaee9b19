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
// What glows by itself: the diffuse colour scaled by the luminosity kept in its alpha.
sampler2D diffuseTexture;
float4 main(float2 uv : TEXCOORD0) : COLOR0
{
    float4 diffuse = tex2D(diffuseTexture, uv);
    return float4(diffuse.rgb * diffuse.a, 1.0);
}
