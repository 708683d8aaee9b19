#include shaders/programs/canvas_vertex.hlsl
[fragmentcode:hlsl]
sampler2D image;
float4 main(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0
{
    float coverage = tex2D(image, uv).a * color.a;
    return float4(1.0, 1.0, 1.0, 1.0 - coverage);
}
