#version 410 core
// The blur's reach, marked in the stencil (blur_reach.frag.glsl): one point
// per block of 8 x 8 field texels (vertex = block, rows from the bottom),
// eight texels wide over its block, where a block within three blocks holds
// a mask coverage or luma other than 0 (field_blocks.frag.glsl). A texel
// reaches 22 texels along each blur axis (the wide kernel's 21, and one for
// the slack of a filtered read at a texel centre), and two texels 22 apart
// lie at most three blocks apart. Outside the marks both blur passes give 0
// in every channel, which their targets already hold (the mask pass's
// output, the horizontal pass's cleared targets). A cut block at the field's edge gets its point at the middle of
// the part inside, so the point is not clipped away; marking a little more
// than a block changes nothing.
uniform sampler2D blocks;
uniform vec2 fieldSize;  // texels

const int kReachBlocks = 3;
const float kBlock = 8.0;  // matches field_blocks.frag.glsl

void main()
{
	ivec2 n  = textureSize( blocks, 0 );
	ivec2 b  = ivec2( gl_VertexID % n.x, gl_VertexID / n.x );
	bool near = false;
	for( int j = -kReachBlocks; j <= kReachBlocks; ++j )
	{
		for( int i = -kReachBlocks; i <= kReachBlocks; ++i )
			near = near || texelFetch( blocks, clamp( b + ivec2( i, j ), ivec2( 0 ), n - 1 ), 0 ).r > 0.5;
	}
	vec2 lo      = vec2( b ) * kBlock;
	vec2 hi      = min( lo + kBlock, fieldSize );
	vec2 middle  = 0.5 * ( lo + hi ) / fieldSize;
	gl_PointSize = kBlock;
	gl_Position  = near ? vec4( middle * 2.0 - 1.0, 0.0, 1.0 ) : vec4( -2.0, -2.0, 0.0, 1.0 );
}
