#include core/shaders/programs/deferred_light.hlsl
[fragmentcode:hlsl]
// A directional light over the G-buffer: diffuse, ambient and specular light.
float3 lightDirection;
float4 main(float2 uv : TEXCOORD0) : COLOR0
{
    GBufferPoint surface = readGBuffer(uv);
    return float4(lightFrom(surface, -normalize(lightDirection)), 0.0);
}
