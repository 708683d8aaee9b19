#include shaders/programs/skinned_surface.hlsl
[fragmentcode:hlsl]
// A wet eye: the texture lit plainly, with a sharp highlight.
float4 main(PixelInput input) : COLOR0
{
    SurfacePoint surface = surfacePoint(input);
    float diffuse = saturate(dot(surface.normal, surface.toLight));
    float highlight = pow(saturate(dot(surface.normal, normalize(surface.toLight + surface.toEye))), 60.0);
    float3 light = globalLightAmbient.rgb + globalLightDiffuse.rgb * (0.4 + 0.6 * diffuse);
    return float4(surface.base.rgb * light + globalLightDiffuse.rgb * highlight, surface.base.a * opacity);
}
