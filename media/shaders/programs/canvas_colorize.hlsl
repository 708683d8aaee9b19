#include shaders/programs/canvas_vertex.hlsl
[fragmentcode:hlsl]
sampler2D image;
float4 main(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0
{
    float4 texel = tex2D(image, uv);
    float luminance = dot(texel.rgb, float3(0.299, 0.587, 0.114));
    return float4(color.rgb * luminance, texel.a * color.a);
}
