#version 410 core
// A pass's reach, marked in the stencil (block_reach.frag.glsl): one point
// per block of 8 x 8 field texels (vertex = block, rows from the bottom),
// eight texels wide over its block, where a block of `blocks`
// (field_blocks.frag.glsl) within `reach` of it holds a value that matters:
// the blocks from reach.x to reach.y blocks away along either axis, clamped
// to the grid of `blocks`, which may be larger than the field's. A cut block
// at the field's edge gets its point at the middle of the part inside, so
// the point is not clipped away; marking a little more than a block changes
// nothing.
//   The blur (MaskField): blocks of the mask, reach -3 .. 3. A texel reaches
// 22 texels along each blur axis (the wide kernel's 21, and one for the
// slack of a filtered read at a texel centre), and two texels 22 apart lie at
// most three blocks apart. Outside the marks both blur passes give 0 in
// every channel, which their targets already hold (the mask pass's output,
// the horizontal pass's cleared targets).
//   The physics measurement (BodyPhysics): blocks of the padded derivatives,
// reach 0 .. 1. The window of field texel p reads the derivatives at padded
// texels p + 4 - 3 .. p + 4 + 3 (and, through the slack of a filtered read,
// one texel further), so block b of the field reads padded texels 8b ..
// 8b + 15: padded blocks b and b + 1.
uniform sampler2D blocks;
uniform vec2 fieldSize;  // texels
uniform vec2 reach;      // first and last block offset, along both axes

const float kBlock = 8.0;  // matches field_blocks.frag.glsl

void main()
{
	ivec2 n     = textureSize( blocks, 0 );
	int columns = int( ceil( fieldSize.x / kBlock ) );
	ivec2 b     = ivec2( gl_VertexID % columns, gl_VertexID / columns );
	bool near   = false;
	for( int j = int( reach.x ); j <= int( reach.y ); ++j )
	{
		for( int i = int( reach.x ); i <= int( reach.y ); ++i )
			near = near || texelFetch( blocks, clamp( b + ivec2( i, j ), ivec2( 0 ), n - 1 ), 0 ).r > 0.5;
	}
	vec2 lo      = vec2( b ) * kBlock;
	vec2 hi      = min( lo + kBlock, fieldSize );
	vec2 middle  = 0.5 * ( lo + hi ) / fieldSize;
	gl_PointSize = kBlock;
	gl_Position  = near ? vec4( middle * 2.0 - 1.0, 0.0, 1.0 ) : vec4( -2.0, -2.0, 0.0, 1.0 );
}
