#include core/shaders/programs/fullscreen_quad.hlsl
[fragmentcode:hlsl]
sampler2D inputTexture;
float strength;
float4 main(float2 uv : TEXCOORD0) : COLOR0
{
    float4 color = tex2D(inputTexture, uv);
    float threshold = 1.0 - strength;
    float3 bright = saturate(color.rgb - threshold) / max(strength, 0.001);
    return float4(bright, 1.0);
}
