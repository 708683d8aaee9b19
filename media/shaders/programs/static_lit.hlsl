[vertexcode:hlsl]
// Static meshes in the tool's layout: position, normal, texture coordinate (32 bytes).
float4x4 modelViewProjMatrix;
float4x4 modelMatrix;
struct VertexInput {
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
};
struct VertexOutput {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float3 world : TEXCOORD2;
};
VertexOutput main(VertexInput input)
{
    VertexOutput output;
    float4 position = float4(input.position, 1.0);
    output.position = mul(position, modelViewProjMatrix);
    output.world = mul(position, modelMatrix).xyz;
    output.normal = mul(input.normal, (float3x3)modelMatrix);
    output.uv = input.uv;
    return output;
}
[fragmentcode:hlsl]
sampler2D diffuseTexture;
sampler2D specularTexture;
float4 shading;
float specularStrength;
// Two spellings of the back light reach this program (creature materials and mesh components);
// their strengths add and the wider size wins.
float backlightingStrength;
float backlightingSize;
float backlightStrength;
float backlightSize;
// Cut-out: fragments whose world position this matrix maps inside the unit square (x and y)
// are dropped. A matrix without translation, such as the identity default, cuts nothing.
float4x4 cutoutProjection;
float3 globalLightDirection;
float4 globalLightDiffuse;
float4 globalLightAmbient;
float3 eyepos;
float opacity;
struct PixelInput {
    float2 uv : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float3 world : TEXCOORD2;
};
float4 main(PixelInput input) : COLOR0
{
    float4 cut = mul(float4(input.world, 1.0), cutoutProjection);
    float cutEnabled = step(0.0001, abs(cutoutProjection[3][0]) + abs(cutoutProjection[3][1]) + abs(cutoutProjection[3][2]));
    float inside = step(abs(cut.x), 1.0) * step(abs(cut.y), 1.0);
    clip(0.5 - cutEnabled * inside);

    float3 normal = normalize(input.normal);
    float3 toLight = -normalize(globalLightDirection);
    float3 toEye = normalize(eyepos - input.world);
    float diffuse = saturate(dot(normal, toLight));
    float3 halfway = normalize(toLight + toEye);
    float4 specularMap = tex2D(specularTexture, input.uv);
    float specular = pow(saturate(dot(normal, halfway)), 16.0) * specularStrength * specularMap.r;
    float strength = backlightingStrength + backlightStrength;
    float size = max(max(backlightingSize, backlightSize), 0.01);
    float rim = pow(1.0 - saturate(dot(normal, toEye)), 1.0 / size);
    float4 base = tex2D(diffuseTexture, input.uv) * shading;
    float3 light = globalLightAmbient.rgb + globalLightDiffuse.rgb * (diffuse + strength * rim);
    return float4(base.rgb * light + globalLightDiffuse.rgb * specular, base.a * opacity);
}
