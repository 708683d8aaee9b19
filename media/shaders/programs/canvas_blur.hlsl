#include shaders/programs/canvas_vertex.hlsl
[fragmentcode:hlsl]
sampler2D image;
float2 blurStep;
float4 main(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0
{
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int y = -1; y <= 1; y++) {
        for (int x = -1; x <= 1; x++) {
            float weight = (x == 0 ? 2.0 : 1.0) * (y == 0 ? 2.0 : 1.0);
            sum += tex2D(image, uv + float2(x, y) * blurStep) * weight;
        }
    }
    return sum / 16.0 * color;
}
