#include core/shaders/programs/deferred_light.hlsl
[fragmentcode:hlsl]
// A point light over the G-buffer: diffuse and specular light falling off to nothing at
// the light's range.
float3 lightPosition;
float lightRange;
float4 main(float2 uv : TEXCOORD0) : COLOR0
{
    GBufferPoint surface = readGBuffer(uv);
    float3 toLight = lightPosition - surface.position;
    float distance = length(toLight);
    float3 direction = toLight / max(distance, 0.0001);
    float falloff = saturate(1.0 - distance / max(lightRange, 0.0001));
    return float4(lightFrom(surface, direction) * falloff, 0.0);
}
