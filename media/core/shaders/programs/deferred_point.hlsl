[vertexcode:hlsl]
struct VertexInput {
    float3 position : POSITION;
    float2 uv : TEXCOORD0;
};
struct VertexOutput {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};
VertexOutput main(VertexInput input)
{
    VertexOutput output;
    output.position = float4(input.position, 1.0);
    output.uv = input.uv;
    return output;
}
[fragmentcode:hlsl]
// A point light over the G-buffer: diffuse and specular light falling off to nothing at
// the light's range.
sampler2D positionTexture;
sampler2D normalTexture;
sampler2D diffuseTexture;
sampler2D specularTexture;
float4 diffuseColor;
float4 ambientColor;
float3 eyePosition;
float3 lightPosition;
float lightRange;
float4 main(float2 uv : TEXCOORD0) : COLOR0
{
    float3 position = tex2D(positionTexture, uv).xyz;
    float3 normal = normalize(tex2D(normalTexture, uv).xyz * 2.0 - 1.0);
    float4 diffuse = tex2D(diffuseTexture, uv);
    float4 specular = tex2D(specularTexture, uv);
    float3 toLight = lightPosition - position;
    float distance = length(toLight);
    float3 direction = toLight / max(distance, 0.0001);
    float falloff = saturate(1.0 - distance / max(lightRange, 0.0001));
    float lambert = saturate(dot(normal, direction));
    float3 toEye = normalize(eyePosition - position);
    float3 halfway = normalize(direction + toEye);
    float shine = pow(saturate(dot(normal, halfway)), specular.a * 64.0 + 1.0);
    float3 lit = diffuse.rgb * (diffuseColor.rgb * lambert + ambientColor.rgb) + specular.rgb * shine * lambert;
    return float4(lit * falloff, 0.0);
}
