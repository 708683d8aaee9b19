[vertexcode:hlsl]
// Skinned meshes: position, normal, texture coordinate, four blend weights and four bone
// indices (56 bytes), at most four bones per vertex.
float4x4 modelViewProjMatrix;
float4x4 modelMatrix;
// Skinning palette: 4 x 3 matrices, three float4 constant registers each. Shader model 3
// guarantees 256 vertex float4 constants; 64 bones take 192 of them and leave room for the
// transforms above. Skeletons must keep to 64 bones (the character has 33); the palette setter
// clamps a longer palette to the 64 declared here.
float4x3 skinPalette[64];
struct VertexInput {
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float4 weights : BLENDWEIGHT;
    float4 indices : BLENDINDICES;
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
    float4 bind = float4(input.position, 1.0);
    float3 position = mul(bind, skinPalette[(int)input.indices.x]) * input.weights.x;
    position += mul(bind, skinPalette[(int)input.indices.y]) * input.weights.y;
    position += mul(bind, skinPalette[(int)input.indices.z]) * input.weights.z;
    position += mul(bind, skinPalette[(int)input.indices.w]) * input.weights.w;
    float3 normal = mul(input.normal, (float3x3)skinPalette[(int)input.indices.x]) * input.weights.x;
    normal += mul(input.normal, (float3x3)skinPalette[(int)input.indices.y]) * input.weights.y;
    normal += mul(input.normal, (float3x3)skinPalette[(int)input.indices.z]) * input.weights.z;
    normal += mul(input.normal, (float3x3)skinPalette[(int)input.indices.w]) * input.weights.w;
    float4 skinned = float4(position, 1.0);
    output.position = mul(skinned, modelViewProjMatrix);
    output.world = mul(skinned, modelMatrix).xyz;
    output.normal = mul(normal, (float3x3)modelMatrix);
    output.uv = input.uv;
    return output;
}
[fragmentcode:hlsl]
// Fur: wrapped diffuse light so the shadow side stays soft, and a light sheen at the silhouette.
sampler2D diffuseTexture;
float4 shading;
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
    float3 normal = normalize(input.normal);
    float3 toLight = -normalize(globalLightDirection);
    float3 toEye = normalize(eyepos - input.world);
    float wrapped = saturate((dot(normal, toLight) + 0.35) / 1.35);
    float sheen = pow(1.0 - saturate(dot(normal, toEye)), 3.0) * 0.35;
    float4 base = tex2D(diffuseTexture, input.uv) * shading;
    float3 light = globalLightAmbient.rgb + globalLightDiffuse.rgb * (wrapped + sheen);
    return float4(base.rgb * light, base.a * opacity);
}
