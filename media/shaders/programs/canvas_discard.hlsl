#include shaders/programs/canvas_vertex.hlsl
[fragmentcode:hlsl]
sampler2D image;
float4 main(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0
{
    float4 result = tex2D(image, uv) * color;
    clip(result.a - 0.5);
    return float4(result.rgb, 1.0);
}
