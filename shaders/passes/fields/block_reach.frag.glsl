#version 410 core
// A pass's reach: the stencil alone is written (block_reach.vert.glsl).
void main()
{
}
