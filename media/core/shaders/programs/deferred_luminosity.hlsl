#include core/shaders/programs/fullscreen_quad.hlsl
[fragmentcode:hlsl]
// What glows by itself: the diffuse colour scaled by the luminosity kept in its alpha.
sampler2D diffuseTexture;
float4 main(float2 uv : TEXCOORD0) : COLOR0
{
    float4 diffuse = tex2D(diffuseTexture, uv);
    return float4(diffuse.rgb * diffuse.a, 1.0);
}
