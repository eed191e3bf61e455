#version 410 core
// For every block of a row: the nearest block at or left of it and the
// nearest at or right of it that mask_occupancy marked, as block indices;
// -1 and the row's length when there is none. The main program turns them
// into the distance before which its sideways trace cannot meet the body.
out vec4 fragColor;

uniform sampler2D occupancy;

void main()
{
	ivec2 cell = ivec2( gl_FragCoord.xy );
	int n      = textureSize( occupancy, 0 ).x;
	float left = -1.0, right = float( n );
	for( int x = 0; x < n; ++x )
	{
		if( texelFetch( occupancy, ivec2( x, cell.y ), 0 ).r > 0.5 )
		{
			if( x <= cell.x ) left = float( x );
			if( x >= cell.x ) right = min( right, float( x ) );
		}
	}
	fragColor = vec4( left, right, 0.0, 1.0 );
}
