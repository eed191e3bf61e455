#version 410 core
// For every block of a row: the nearest block at or left of it and the
// nearest at or right of it that mask_occupancy marked, as block indices;
// -1 and the row's length when there is none. The main program turns them
// into the distance before which its sideways trace cannot meet the body.
out vec4 fragColor;

uniform sampler2D occupancy;  // four blocks per texel, in r, g, b, a
uniform float columns;        // blocks in a row

void main()
{
	ivec2 cell = ivec2( gl_FragCoord.xy );
	int n      = textureSize( occupancy, 0 ).x;
	vec4 index = vec4( 0.0, 1.0, 2.0, 3.0 );
	vec4 self  = vec4( cell.x );
	vec4 left  = vec4( -1.0 ), right = vec4( columns );
	for( int x = 0; x < n; ++x )
	{
		vec4 marked = step( 0.5, texelFetch( occupancy, ivec2( x, cell.y ), 0 ) );
		vec4 block  = 4.0 * float( x ) + index;
		left  = max( left, mix( vec4( -1.0 ), block, marked * step( block, self ) ) );
		right = min( right, mix( vec4( columns ), block, marked * step( self, block ) ) );
	}
	fragColor = vec4( max( max( left.x, left.y ), max( left.z, left.w ) ),
	                  min( min( right.x, right.y ), min( right.z, right.w ) ), 0.0, 1.0 );
}
