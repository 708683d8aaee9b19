#include core/shaders/programs/fullscreen_quad.hlsl
[fragmentcode:hlsl]
sampler2D inputTexture;
float glow;
float viberance;
float contrast;
float4 main(float2 uv : TEXCOORD0) : COLOR0
{
    float3 color = tex2D(inputTexture, uv).rgb;
    float grey = dot(color, float3(0.299, 0.587, 0.114));
    color = lerp(float3(grey, grey, grey), color, viberance);
    color = saturate((color - 0.5) * contrast + 0.5);
    return float4(color * glow, 0.0);
}
