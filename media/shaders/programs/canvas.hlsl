#include shaders/programs/canvas_vertex.hlsl
[fragmentcode:hlsl]
sampler2D image;
float4 main(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0
{
    return tex2D(image, uv) * color;
}
