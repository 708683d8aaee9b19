#include core/shaders/programs/fullscreen_quad.hlsl
[fragmentcode:hlsl]
// What every light over the G-buffer reads, and the light it gives from one direction:
// diffuse, ambient and specular. The programs that include this add their own pixel main.
sampler2D positionTexture;
sampler2D normalTexture;
sampler2D diffuseTexture;
sampler2D specularTexture;
float4 diffuseColor;
float4 ambientColor;
float3 eyePosition;
struct GBufferPoint {
    float3 position;
    float3 normal;
    float4 diffuse;
    float4 specular;
};
GBufferPoint readGBuffer(float2 uv)
{
    GBufferPoint surface;
    surface.position = tex2D(positionTexture, uv).xyz;
    surface.normal = normalize(tex2D(normalTexture, uv).xyz * 2.0 - 1.0);
    surface.diffuse = tex2D(diffuseTexture, uv);
    surface.specular = tex2D(specularTexture, uv);
    return surface;
}
// direction: from the surface toward the light, of unit length.
float3 lightFrom(GBufferPoint surface, float3 direction)
{
    float lambert = saturate(dot(surface.normal, direction));
    float3 toEye = normalize(eyePosition - surface.position);
    float3 halfway = normalize(direction + toEye);
    float shine = pow(saturate(dot(surface.normal, halfway)), surface.specular.a * 64.0 + 1.0);
    return surface.diffuse.rgb * (diffuseColor.rgb * lambert + ambientColor.rgb) + surface.specular.rgb * shine * lambert;
}
