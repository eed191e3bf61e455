#version 410 core
// The blur's reach: the stencil alone is written (blur_reach.vert.glsl).
void main()
{
}
