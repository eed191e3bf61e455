// Put in front of the debris passes (after their #version line).
// The debris state: four 96 x 1 float textures, texel x = piece index.
//   s0: position (uv, y up), velocity (uv/s)
//   s1: life (1 at birth .. 0), gravity (uv/s^2, positive pulls down), angle, spin
//   s2: size (half extent in y-uv), seed (0..97), spawned this frame, life scale
//   s3: depth z (frame heights, negative toward the camera), depth velocity, tilt, tilt speed

// Hash of a 2-vector into 0..1; every debris decision that looks random uses it.
float h21( vec2 p )
{
	p  = fract( p * vec2( 123.34, 456.21 ) );
	p += dot( p, p + 45.32 );
	return fract( p.x * p.y );
}

vec4 debrisState( sampler2D stage, int piece )
{
	return texelFetch( stage, ivec2( piece, 0 ), 0 );
}

// The lowest piece of the set (24 pieces a word), taken out of it.
int debrisTakeLowest( inout uvec4 set )
{
	if( set.x != 0u )
	{
		int b = findLSB( set.x );
		set.x &= set.x - 1u;
		return b;
	}
	if( set.y != 0u )
	{
		int b = findLSB( set.y );
		set.y &= set.y - 1u;
		return 24 + b;
	}
	if( set.z != 0u )
	{
		int b = findLSB( set.z );
		set.z &= set.z - 1u;
		return 48 + b;
	}
	int b = findLSB( set.w );
	set.w &= set.w - 1u;
	return 72 + b;
}
