#version 410 core
// The class of each tile of the main pass (tileSize x tileSize pixels of the
// draw area, from its lower left corner), one texel per tile, as a sum of
// flags over 255:
//   1 moving: the tile meets the moving box grown by the inertia taps' reach
//             (as the box's pixel rectangle); without a box every tile or
//             none (moveMode)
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
uniform sampler2D movingBox;  // texel 0: the box's lower and upper corners, draw-area uv
uniform float moveMode;       // 0 no tile moves, 1 every tile may, 2 those the box meets
uniform vec2 boxGrow;         // added around the box on every side, uv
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

	// The box's pixel rectangle, as the moving program's region has it.
	bool moving = moveMode > 0.5;
	if( moveMode > 1.5 )
	{
		vec4 box   = texelFetch( movingBox, ivec2( 0 ), 0 );
		vec2 boxLo = floor( clamp( box.xy - boxGrow, 0.0, 1.0 ) * areaSize );
		vec2 boxHi = max( ceil( clamp( box.zw + boxGrow, 0.0, 1.0 ) * areaSize ), boxLo );
		moving     = all( lessThan( lo, boxHi ) ) && all( greaterThan( hi, boxLo ) );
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
