#version 410 core
// The class of each tile of the main pass (tileSize x tileSize pixels of the
// draw area, from its lower left corner), one texel per tile, as a sum of
// flags over 255:
//   1 moving: the inertia taps' filtered reads from some pixel of the tile
//             can touch a field texel of a moving block; without the blocks
//             every tile or none (moveMode)
//   2 stream: from some pixel of the tile, shifted as far as the inertia may
//             shift it, the effect's sideways trace may meet the body on a
//             side whose streams are kept, or there is no bound this frame
//   4 below:  every row of the tile lies in the rows below the band
// Every test errs one way: a tile may be moving or stream without need, and
// below only where it is; such a tile is drawn by a program that computes
// more than it needs, the same picture.
out vec4 classOut;

uniform vec2 areaSize;        // the draw area, pixels
uniform float tileSize;       // pixels
uniform sampler2D movingBlocks;  // 1 per block of 8 x 8 field texels whose displacement moves
uniform vec2 fieldSize;          // texels
uniform float moveMode;       // 0 no tile moves, 1 every tile may, 2 as the blocks say
uniform vec2 tapReach;        // the farthest the taps reach from a pixel, uv
uniform float belowRows;      // rows from the bottom that lie below the band
uniform sampler2D maskReach;  // per field row and block of it: the nearest block
                              // at or left and at or right where the mask can
                              // pass 0.5 (-1, the row's length: none)
uniform float traceOn;        // 0: no bound, or no trace; every tile streams
uniform float reach;          // the trace: steps of reach * reachScale / steps,
uniform float reachScale;     // taken from step 0 to step `steps`
uniform float steps;
uniform float direction;      // int( direction + 0.5 ): 0 keeps the streams of a
                              // body on the left, 1 on the right, else both
uniform vec2 shift;           // the most the inertia moves a pixel's uv, per axis

// The trace at uv meets nothing before step steps + 1 on a side whose bound
// (the distance before which the mask cannot pass 0.5, less 1e-4) reaches
// that far; the limit allows for the rounding of the division by the step.
bool mayStream( vec2 lo, vec2 hi )
{
	float stepLen = reach * reachScale / steps;
	if( traceOn < 0.5 || !( stepLen > 0.0 ) || !( stepLen < 1.0 ) || any( isnan( lo ) ) ||
	    any( isnan( hi ) ) )
		return true;
	float limit = ( steps + 1.0 ) * stepLen * 1.001 + 1e-5;
	int m = int( direction + 0.5 );
	bool keepLeft  = m != 1;
	bool keepRight = m != 0;

	// The blocks and rows the tile's uv can fall in, one more on every side.
	ivec2 n  = textureSize( maskReach, 0 );
	vec2 c0  = clamp( lo, 0.0, 1.0 );
	vec2 c1  = clamp( hi, 0.0, 1.0 );
	int b0   = clamp( int( c0.x * float( n.x ) ) - 1, 0, n.x - 1 );
	int b1   = clamp( int( c1.x * float( n.x ) ) + 1, 0, n.x - 1 );
	int r0   = clamp( int( c0.y * float( n.y ) ) - 1, 0, n.y - 1 );
	int r1   = clamp( int( c1.y * float( n.y ) ) + 1, 0, n.y - 1 );
	float w  = 1.0 / float( n.x );
	for( int r = r0; r <= r1; ++r )
	{
		// Left: the nearest marked block at or left of the last block. If it
		// lies within the blocks, some pixel stands on it; else it is the
		// nearest for every pixel, and the leftmost is nearest to it.
		float L = texelFetch( maskReach, ivec2( b1, r ), 0 ).r;
		if( keepLeft && L >= 0.0 && ( L >= float( b0 ) || c0.x - ( L + 1.0 ) * w - 1e-4 < limit ) )
			return true;
		float R = texelFetch( maskReach, ivec2( b0, r ), 0 ).g;
		if( keepRight && R < float( n.x ) && ( R <= float( b1 ) || R * w - c1.x - 1e-4 < limit ) )
			return true;
	}
	return false;
}

void main()
{
	vec2 tile = floor( gl_FragCoord.xy );
	vec2 lo   = tile * tileSize;                       // pixels
	vec2 hi   = min( lo + tileSize, areaSize );

	// The taps read at most tapReach from the pixel (clamped to the field);
	// a filtered read at q touches the texels within one of q, so the
	// blocks of the texels from two below the reach to one above it cover
	// them all.
	bool moving = moveMode > 0.5;
	if( moveMode > 1.5 )
	{
		vec2 qLo = clamp( lo / areaSize - tapReach, 0.0, 1.0 ) * fieldSize;
		vec2 qHi = clamp( hi / areaSize + tapReach, 0.0, 1.0 ) * fieldSize;
		ivec2 n  = textureSize( movingBlocks, 0 );
		ivec2 b0 = clamp( ivec2( floor( ( qLo - 2.0 ) / 8.0 ) ), ivec2( 0 ), n - 1 );
		ivec2 b1 = clamp( ivec2( floor( ( qHi + 1.0 ) / 8.0 ) ), ivec2( 0 ), n - 1 );
		moving = false;
		for( int y = b0.y; y <= b1.y; ++y )
		{
			for( int x = b0.x; x <= b1.x; ++x )
				moving = moving || texelFetch( movingBlocks, ivec2( x, y ), 0 ).r > 0.5;
		}
	}

	// The uv of the tile's pixel centres, widened by the inertia's shift and
	// a margin for rounding.
	vec2 uvLo   = ( lo + 0.5 ) / areaSize - shift - 1e-4;
	vec2 uvHi   = ( hi - 0.5 ) / areaSize + shift + 1e-4;
	bool stream = mayStream( uvLo, uvHi );

	bool below = hi.y <= belowRows;
	float c    = ( moving ? 1.0 : 0.0 ) + ( stream ? 2.0 : 0.0 ) + ( below ? 4.0 : 0.0 );
	classOut   = vec4( c / 255.0, 0.0, 0.0, 1.0 );
}
