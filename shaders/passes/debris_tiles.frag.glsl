#version 410 core
// Debris tile list: one texel per tile of the output, holding the set of
// pieces that can touch any pixel of the tile as 96 bits, 24 per channel
// (whole numbers below 2^24 are exact in a float). A piece belongs to a
// tile when its reach (the drawing pass's own skip test, or the tighter
// reach of its shape) meets the tile, or when its floor shadow there can be
// seen; debris_reach.frag.glsl has worked both out. The drawing pass then
// visits only those pieces, so a far piece costs a pixel nothing. With
// FX_DEBRIS_BOUNDS 1 (spark streaks, digital squares) a piece must also
// meet the tile with the bounds of its shape, much tighter than the round
// reach of a long streak or a small square.
out vec4 fragColor;

// The piece table (debris_reach.frag.glsl) as the drawing reads it, texel
// ( piece, row ) at pieceRows[96 row + piece]; rows 0 and 8 are read.
layout( std140 ) uniform PieceTable
{
	vec4 pieceRows[FX_DEBRIS_TABLE_ROWS * 96];
};
uniform float aspect;
uniform vec2 tileSpan;  // uv of a whole tile (8 pixels); the last may be cut

// The tile's uv rectangle in P space, and whether it may hold pixels of the
// floor strip.
vec2 loP, hiP;
bool floorStrip;

// The bits of pieces first .. first + 23 that can touch the tile. One call
// per word, so each word is a value of its own (a software rasteriser
// keeps a dynamically indexed array in memory, one scatter a piece).
uint tileWord( int first )
{
	uint word = 0u;
	for( int b = 0; b < 24; ++b )
	{
		int i   = first + b;
		vec4 r  = pieceRows[i];
		vec2 cp = r.xy;
		// Room for rounding between the passes.
		float margin = 1e-4 + 1e-3 * max( r.z, 0.0 );
		bool touches = r.z >= 0.0 && distance( clamp( cp, loP, hiP ), cp ) <= r.z + margin;
#if FX_DEBRIS_BOUNDS
		// The piece's bounds (row 8: lower left and upper right corners)
		// must meet the tile too.
		vec4 box = pieceRows[8 * 96 + i];
		touches  = touches && all( lessThanEqual( box.xy - margin, hiP ) ) &&
		           all( greaterThanEqual( box.zw + margin, loP ) );
#endif
		if( !touches && floorStrip && r.w >= 0.0 )
		{
			float dx = abs( clamp( cp.x, loP.x, hiP.x ) - cp.x );
			float dy = abs( clamp( 0.03, loP.y, hiP.y ) - 0.03 );
			touches  = dx <= r.w + margin && dy <= 0.2 * r.w + margin;
		}
		if( touches )
			word |= 1u << uint( b );
	}
	return word;
}

void main()
{
	vec2 t  = floor( gl_FragCoord.xy );
	vec2 lo = t * tileSpan;  // the tile's uv rectangle
	vec2 hi = min( lo + tileSpan, vec2( 1.0 ) );
	loP = vec2( lo.x * aspect, lo.y );
	hiP = vec2( hi.x * aspect, hi.y );
	floorStrip = lo.y < 0.08;
	fragColor = vec4( tileWord( 0 ), tileWord( 24 ), tileWord( 48 ), tileWord( 72 ) );
}
