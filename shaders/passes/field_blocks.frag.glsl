#version 410 core
// Which blocks of 8 x 8 texels of a field hold a value above a limit in size:
// 1 where some texel has a channel c with |value| > limitBits[c] (compared
// as bits: for a size the order of the bits is the order of the values, and
// every NaN and infinity lies above, which a comparison of floats would let
// a compiler drop; 0xffffffff leaves a channel out), else 0. The moving
// region (a spring displacement above 0.001) and the blur's reach (mask
// coverage or luma other than 0) are built on it.
out vec4 blockOut;

uniform sampler2D field;
uniform uvec4 limitBits;

const int kBlock = 8;  // matches FieldBlocksFor

void main()
{
	ivec2 first = ivec2( gl_FragCoord.xy ) * kBlock;
	ivec2 last  = textureSize( field, 0 ) - 1;
	bool above  = false;
	for( int j = 0; j < kBlock; ++j )
	{
		for( int i = 0; i < kBlock; ++i )
		{
			vec4 v  = texelFetch( field, min( first + ivec2( i, j ), last ), 0 );
			uvec4 b = floatBitsToUint( v ) & 0x7fffffffu;
			above   = above || any( greaterThan( b, limitBits ) );
		}
	}
	blockOut = vec4( above ? 1.0 : 0.0 );
}
