[vertexcode:hlsl]
float4x4 modelViewProjMatrix;
float4x4 modelMatrix;
struct VertexInput {
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};
struct VertexOutput {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float3 world : TEXCOORD2;
    float4 color : COLOR0;
};
VertexOutput main(VertexInput input)
{
    VertexOutput output;
    float4 position = float4(input.position, 1.0);
    output.position = mul(position, modelViewProjMatrix);
    output.world = mul(position, modelMatrix).xyz;
    output.normal = mul(input.normal, (float3x3)modelMatrix);
    output.uv = input.uv;
    output.color = input.color;
    return output;
}
[fragmentcode:hlsl]
sampler2D diffuseTexture;
float4 shading;
float specularStrength;
float3 globalLightDirection;
float4 globalLightDiffuse;
float4 globalLightAmbient;
float3 eyepos;
float opacity;
struct PixelInput {
    float2 uv : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float3 world : TEXCOORD2;
    float4 color : COLOR0;
};
float4 main(PixelInput input) : COLOR0
{
    float3 normal = normalize(input.normal);
    float3 toLight = -normalize(globalLightDirection);
    float diffuse = saturate(dot(normal, toLight));
    float3 toEye = normalize(eyepos - input.world);
    float3 halfway = normalize(toLight + toEye);
    float specular = pow(saturate(dot(normal, halfway)), 16.0) * specularStrength;
    float4 base = tex2D(diffuseTexture, input.uv) * input.color * shading;
    float3 light = globalLightAmbient.rgb + globalLightDiffuse.rgb * diffuse;
    return float4(base.rgb * light + globalLightDiffuse.rgb * specular, base.a * opacity);
}
