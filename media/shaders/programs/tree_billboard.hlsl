[vertexcode:hlsl]
// A tree stand-in corner. Every position is the origin; TEXCOORD1 holds the corner's horizontal
// offset and height in model units, TEXCOORD4 to TEXCOORD7 the rows of the instance matrix.
// The quad turns about the tree's up axis to face the camera, and shows the quarter of the
// four-view picture whose baked turn is nearest to the direction the tree is seen from:
// turns 0, 32, 172 and 43 (radians) in the lower left, upper left, lower right and upper
// right quarters.
// The picture is baked unlit; the stand-in is lit here the way the tree's own programs light
// it. Seen from the side a tree is mostly upright bark and leaves around it, so each point of
// the quad takes the normal of an upright round body facing the eye, tipped a little up toward
// the top (TEXCOORD1: the point across the quad, -1 to 1; TEXCOORD2: the light along across,
// up and toward the eye).
float4x4 viewProjMatrix;
float3 eyepos;
float3 globalLightDirection;
struct VertexInput {
    float3 position : POSITION;
    float2 picture : TEXCOORD0;
    float2 cornerOffset : TEXCOORD1;
    float4 row0 : TEXCOORD4;
    float4 row1 : TEXCOORD5;
    float4 row2 : TEXCOORD6;
    float4 row3 : TEXCOORD7;
};
struct VertexOutput {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float2 quad : TEXCOORD1;
    float3 light : TEXCOORD2;
};
VertexOutput main(VertexInput input)
{
    VertexOutput output;
    float3 origin = input.row3.xyz;
    float3 side = input.row0.xyz;
    float3 up = input.row1.xyz;
    float3 front = input.row2.xyz;
    float3 toEye = eyepos - origin;
    float seen = atan2(dot(toEye, normalize(side)), dot(toEye, normalize(front)));
    // The baked turns, wrapped into one turn. A view baked with the model turned by a shows
    // it as seen from direction a (measured from front toward side), the way `seen` is measured.
    // Mended: the turns were subtracted, so the views turned 32 and 43 swapped places and a tree
    // seen from near 172 showed the view turned 43; the last turn was also slightly off.
    float4 turns = float4(0.0, 0.5840735, 2.3539012, 5.3008881);
    float4 offsetsU = float4(0.0, 0.0, 0.5, 0.5);
    float4 offsetsV = float4(0.5, 0.0, 0.5, 0.0);
    float best = 10.0;
    float2 quarter = float2(0.0, 0.5);
    for (int i = 0; i < 4; i++) {
        float difference = abs(fmod(seen - turns[i] + 9.42477796, 6.28318531) - 3.14159265);
        if (difference < best) {
            best = difference;
            quarter = float2(offsetsU[i], offsetsV[i]);
        }
    }
    float3 upAxis = normalize(up);
    float3 across = cross(upAxis, toEye);
    float acrossLength = length(across);
    across = acrossLength > 0.0001 ? across / acrossLength : normalize(side);
    float3 world = origin + across * input.cornerOffset.x * length(side) + upAxis * input.cornerOffset.y * length(up);
    output.position = mul(float4(world + input.position, 1.0), viewProjMatrix);
    output.uv = quarter + input.picture * 0.5;
    float3 eyeAxis = cross(across, upAxis);
    float3 toLight = -globalLightDirection;
    output.quad = float2(input.picture.x * 2.0 - 1.0, 1.0 - input.picture.y * 2.0);
    output.light = float3(dot(across, toLight), dot(upAxis, toLight), dot(eyeAxis, toLight));
    return output;
}
[fragmentcode:hlsl]
sampler2D image;
float opacity;
float4 globalLightAmbient;
float4 globalLightDiffuse;
float4 main(float2 uv : TEXCOORD0, float2 quad : TEXCOORD1, float3 light : TEXCOORD2) : COLOR0
{
    // Cut out on the picture's own alpha, faded by the opacity (blended).
    float4 result = tex2D(image, uv);
    float3 normal = float3(quad.x, 0.25 * quad.y, sqrt(saturate(1.0 - quad.x * quad.x)));
    float facing = saturate(dot(normal, light) / max(length(normal), 0.0001));
    float3 lit = saturate(globalLightAmbient.rgb + globalLightDiffuse.rgb * facing);
    return float4(result.rgb * lit, step(0.5, result.a) * opacity);
}
