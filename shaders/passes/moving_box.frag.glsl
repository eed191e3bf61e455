#version 410 core
// The box around the moving blocks (field_blocks.frag.glsl), one texel:
// the lower and upper corners, in field uv, of the texels a filtered read
// can take from them (each block's texel centres, one texel wider). The
// main pass grows it by its taps' reach. Nothing moving: lower corner
// (2, 2), upper (-1, -1), empty however far it is grown.
out vec4 boxOut;

uniform sampler2D blocks;
uniform vec2 fieldSize;  // texels

const float kBlock = 8.0;  // matches field_blocks.frag.glsl

void main()
{
	ivec2 n = textureSize( blocks, 0 );
	vec2 lo = vec2( 1e9 ), hi = vec2( -1.0 );
	for( int y = 0; y < n.y; ++y )
	{
		for( int x = 0; x < n.x; ++x )
		{
			bool moving = texelFetch( blocks, ivec2( x, y ), 0 ).r > 0.5;
			vec2 b      = vec2( x, y );
			lo = moving ? min( lo, b ) : lo;
			hi = moving ? max( hi, b ) : hi;
		}
	}
	vec2 first = lo * kBlock + 0.5;                               // texel centres
	vec2 last  = min( hi * kBlock + kBlock - 1.0, fieldSize - 1.0 ) + 0.5;
	vec4 box   = vec4( ( first - 1.0 ) / fieldSize, ( last + 1.0 ) / fieldSize );
	boxOut     = hi.x < 0.0 ? vec4( 2.0, 2.0, -1.0, -1.0 ) : box;
}
