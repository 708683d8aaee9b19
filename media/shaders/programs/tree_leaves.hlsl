[vertexcode:hlsl]
// One leaf corner. All four corners of a leaf share its centre; TEXCOORD1 is the corner's
// offset in the leaf's plane and TEXCOORD2.x the leaf scalar: the corner moves corner ×
// leafScalar in view space, toward the camera's right and up.
float4x4 modelViewMatrix;
float4x4 modelMatrix;
float4x4 projMatrix;
float3 globalLightDirection;
float4 globalLightAmbient;
float4 globalLightDiffuse;
struct VertexInput {
    float3 position : POSITION;
    float3 normal : NORMAL;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
    float2 corner : TEXCOORD1;
    float3 scalarExtra : TEXCOORD2;
};
struct VertexOutput {
    float4 position : POSITION;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
};
VertexOutput main(VertexInput input)
{
    VertexOutput output;
    float4 centre = mul(float4(input.position, 1.0), modelViewMatrix);
    centre.xy += input.corner * input.scalarExtra.x * 20.0;
    output.position = mul(centre, projMatrix);
    float3 normal = normalize(mul(float4(input.normal, 0.0), modelMatrix).xyz + float3(0.0, 0.0001, 0.0));
    float light = saturate(dot(normal, -globalLightDirection));
    float3 lit = globalLightAmbient.rgb + globalLightDiffuse.rgb * light;
    output.color = float4(input.color.rgb * saturate(lit), input.color.a);
    output.uv = input.uv;
    return output;
}
[fragmentcode:hlsl]
sampler2D image;
float opacity;
float4 main(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0
{
    // The cut-out follows the texture's own alpha; the opacity fades what is left (blended), so
    // a fading tree neither loses its leaves early nor keeps its branches solid.
    float4 result = tex2D(image, uv) * color;
    return float4(result.rgb, step(0.5, result.a) * opacity);
}
