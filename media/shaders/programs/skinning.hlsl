// Skinning, for the vertex programs of skinned meshes: at most four bones per vertex.
// Skinning palette: 4 x 3 matrices, three float4 constant registers each. Shader model 3
// guarantees 256 vertex float4 constants; 64 bones take 192 of them and leave room for the
// transforms of the programs that include this. Skeletons must keep to 64 bones (the character
// has 33); the palette setter clamps a longer palette to the 64 declared here.
float4x3 skinPalette[64];
float3 skinPosition(float3 position, float4 weights, float4 indices)
{
    float4 bind = float4(position, 1.0);
    float3 skinned = mul(bind, skinPalette[(int)indices.x]) * weights.x;
    skinned += mul(bind, skinPalette[(int)indices.y]) * weights.y;
    skinned += mul(bind, skinPalette[(int)indices.z]) * weights.z;
    skinned += mul(bind, skinPalette[(int)indices.w]) * weights.w;
    return skinned;
}
float3 skinNormal(float3 normal, float4 weights, float4 indices)
{
    float3 skinned = mul(normal, (float3x3)skinPalette[(int)indices.x]) * weights.x;
    skinned += mul(normal, (float3x3)skinPalette[(int)indices.y]) * weights.y;
    skinned += mul(normal, (float3x3)skinPalette[(int)indices.z]) * weights.z;
    skinned += mul(normal, (float3x3)skinPalette[(int)indices.w]) * weights.w;
    return skinned;
}
