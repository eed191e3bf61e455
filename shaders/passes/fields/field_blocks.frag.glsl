#version 410 core
// Which blocks of 8 x 8 texels of a field hold a value above a limit in size:
// 1 where some texel has a channel c with |value| > limitBits[c] (compared
// as bits: for a size the order of the bits is the order of the values, and
// every NaN and infinity lies above, which a comparison of floats would let
// a compiler drop), else 0. The moving region (a spring displacement above
// 0.001) and the reaches of the blur (mask coverage or luma other than 0)
// and of the physics measurement (derivatives above a limit) are built on
// it.
// The pass puts BLOCK_CHANNELS in front, the bit mask of the channels that
// count (1 r, 2 g, 4 b, 8 a): each is gathered, four texels a read, from
// the block's 2 x 2 texel groups. A gather past the field's edge takes the
// edge texels (the targets clamp to the edge), which are in the block's
// part of the field anyway.
out vec4 blockOut;

uniform sampler2D field;
uniform uvec4 limitBits;

const int kBlock = 8;  // matches FieldBlocksFor

bool Above( vec4 v, uint limit )
{
	return any( greaterThan( floatBitsToUint( v ) & 0x7fffffffu, uvec4( limit ) ) );
}

void main()
{
	vec2 texel  = 1.0 / vec2( textureSize( field, 0 ) );
	vec2 first  = floor( gl_FragCoord.xy ) * float( kBlock );
	bool above  = false;
	for( int j = 0; j < kBlock; j += 2 )
	{
		for( int i = 0; i < kBlock; i += 2 )
		{
			// The shared corner of texels first + (i, j) .. (i + 1, j + 1).
			vec2 p = ( first + vec2( i + 1, j + 1 ) ) * texel;
#if ( BLOCK_CHANNELS & 1 ) != 0
			above = above || Above( textureGather( field, p, 0 ), limitBits.r );
#endif
#if ( BLOCK_CHANNELS & 2 ) != 0
			above = above || Above( textureGather( field, p, 1 ), limitBits.g );
#endif
#if ( BLOCK_CHANNELS & 4 ) != 0
			above = above || Above( textureGather( field, p, 2 ), limitBits.b );
#endif
#if ( BLOCK_CHANNELS & 8 ) != 0
			above = above || Above( textureGather( field, p, 3 ), limitBits.a );
#endif
		}
	}
	blockOut = vec4( above ? 1.0 : 0.0 );
}
