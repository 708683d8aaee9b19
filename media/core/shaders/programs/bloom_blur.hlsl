#include core/shaders/programs/fullscreen_quad.hlsl
[fragmentcode:hlsl]
sampler2D inputTexture;
float radius;
float4 main(float2 uv : TEXCOORD0) : COLOR0
{
    float4 sum = tex2D(inputTexture, uv) * 0.2;
    sum += tex2D(inputTexture, uv + float2(radius, 0.0)) * 0.2;
    sum += tex2D(inputTexture, uv - float2(radius, 0.0)) * 0.2;
    sum += tex2D(inputTexture, uv + float2(0.0, radius)) * 0.2;
    sum += tex2D(inputTexture, uv - float2(0.0, radius)) * 0.2;
    return float4(sum.rgb, 1.0);
}
