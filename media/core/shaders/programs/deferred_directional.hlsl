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
// A directional light over the G-buffer: diffuse, ambient and specular light.
sampler2D positionTexture;
sampler2D normalTexture;
sampler2D diffuseTexture;
sampler2D specularTexture;
float4 diffuseColor;
float4 ambientColor;
float3 eyePosition;
float3 lightDirection;
float4 main(float2 uv : TEXCOORD0) : COLOR0
{
    float3 position = tex2D(positionTexture, uv).xyz;
    float3 normal = normalize(tex2D(normalTexture, uv).xyz * 2.0 - 1.0);
    float4 diffuse = tex2D(diffuseTexture, uv);
    float4 specular = tex2D(specularTexture, uv);
    float3 direction = -normalize(lightDirection);
    float lambert = saturate(dot(normal, direction));
    float3 toEye = normalize(eyePosition - position);
    float3 halfway = normalize(direction + toEye);
    float shine = pow(saturate(dot(normal, halfway)), specular.a * 64.0 + 1.0);
    float3 lit = diffuse.rgb * (diffuseColor.rgb * lambert + ambientColor.rgb) + specular.rgb * shine * lambert;
    return float4(lit, 0.0);
}
