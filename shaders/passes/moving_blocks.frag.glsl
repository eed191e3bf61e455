#version 410 core
// Which blocks of 8 x 8 displacement texels can shift the picture: 1 where a
// component of some texel is above 0.001 in size or not a number, else 0.
// The main pass draws the pixels whose inertia taps can read such a texel
// with the taps, and the rest without them (moving_box.frag.glsl).
out vec4 blockOut;

uniform sampler2D displacement;  // spring displacement, rg

const int kBlock = 8;             // matches MovingBlocksFor
// |d| > 0.001 compared as bits: for a size the order of the bits is the
// order of the values, and every NaN and infinity lies above, which a
// comparison of floats would let a compiler drop.
const uint kStillBits = 0x3a83126fu;  // 0.001

void main()
{
	ivec2 first = ivec2( gl_FragCoord.xy ) * kBlock;
	ivec2 last  = textureSize( displacement, 0 ) - 1;
	bool moving = false;
	for( int j = 0; j < kBlock; ++j )
	{
		for( int i = 0; i < kBlock; ++i )
		{
			vec2 d  = texelFetch( displacement, min( first + ivec2( i, j ), last ), 0 ).rg;
			uvec2 b = floatBitsToUint( d ) & 0x7fffffffu;
			moving  = moving || any( greaterThan( b, uvec2( kStillBits ) ) );
		}
	}
	blockOut = vec4( moving ? 1.0 : 0.0 );
}
