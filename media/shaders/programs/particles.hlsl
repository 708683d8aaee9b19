[vertexcode:hlsl]
// One particle corner. TEXCOORD1 is the corner (each component -1 or 1), TEXCOORD2 holds the
// billboard rotation (radians, in the screen plane) and the particle's scale: the square
// reaches `scale` units of the system's own space from the particle's centre on each side, so
// a system placed at ten times its size shows particles ten times as large, as its spacing is.
float4x4 modelViewMatrix;
float4x4 projMatrix;
struct VertexInput {
    float3 position : POSITION;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
    float2 corner : TEXCOORD1;
    float2 rotationScale : TEXCOORD2;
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
    float s = sin(input.rotationScale.x);
    float c = cos(input.rotationScale.x);
    float2 offset = float2(input.corner.x * c - input.corner.y * s, input.corner.x * s + input.corner.y * c);
    float placedScale = length(float3(modelViewMatrix[0][0], modelViewMatrix[0][1], modelViewMatrix[0][2]));
    centre.xy += offset * input.rotationScale.y * placedScale;
    output.position = mul(centre, projMatrix);
    output.color = input.color;
    output.uv = input.uv;
    return output;
}
[fragmentcode:hlsl]
sampler2D image;
float opacity;
float4 main(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0
{
    float4 result = tex2D(image, uv) * color;
    return float4(result.rgb, result.a * opacity);
}
