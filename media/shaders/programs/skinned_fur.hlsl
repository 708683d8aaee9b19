#include shaders/programs/skinned_surface.hlsl
[fragmentcode:hlsl]
// Fur: wrapped diffuse light so the shadow side stays soft, and a light sheen at the silhouette.
float4 main(PixelInput input) : COLOR0
{
    SurfacePoint surface = surfacePoint(input);
    float wrapped = saturate((dot(surface.normal, surface.toLight) + 0.35) / 1.35);
    float sheen = pow(1.0 - saturate(dot(surface.normal, surface.toEye)), 3.0) * 0.35;
    float3 light = globalLightAmbient.rgb + globalLightDiffuse.rgb * (wrapped + sheen);
    return float4(surface.base.rgb * light, surface.base.a * opacity);
}
