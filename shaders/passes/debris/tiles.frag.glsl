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
// reach of a long streak or a small square. With FX_DEBRIS_BOUNDS 2 (soft
// clouds) a piece must also weigh enough in the tile with its three lobes
// where they lie, not lined up toward the tile as its round reach allows.
//
// Two levels: with FX_DEBRIS_COARSE 1 the pass lists, for blocks of
// FX_DEBRIS_BLOCK_TILES x FX_DEBRIS_BLOCK_TILES (4 x 4) tiles, the pieces
// whose round reach or floor shadow meets the block, over all 96 pieces;
// the tile pass then tests only the pieces of its block's set. A software rasteriser runs a loop for a 4 x 4 group of pixels as
// long as any of them needs it, and the 16 tiles of such a group share one
// block, so a tile costs what its block's set holds rather than 96 pieces.
out vec4 fragColor;

// The piece table (debris_reach.frag.glsl) as the drawing reads it, texel
// ( piece, row ) at 96 row + piece; rows 0, 2, 4, 8 and 9 are read.
uniform samplerBuffer pieceTex;
vec4 pieceRow( int piece, int row )
{
	return texelFetch( pieceTex, row * 96 + piece );
}
uniform float aspect;
uniform vec2 tileSpan;  // uv of a whole tile (8 pixels) or block; the last may be cut
uniform sampler2D coarseTex;  // the blocks' sets (FX_DEBRIS_COARSE 0)

// Below the drawing's weight cut of 0.001, with room for rounding (as the
// reach of a soft cloud in debris_reach.frag.glsl).
const float kWeightBound = 0.0009;

// A soft cloud's frame: the drawing measures a pixel's offset x from a
// lobe in sizes after the shutter has shortened it along e by the share
// b = 1 - keep, |S x| / sz with |S x|^2 = |x|^2 - ( 1 - keep^2 ) ( e.x )^2
// (e is 0 for a cloud at rest, whose shutter leaves x as it is); the turn
// leaves lengths as they are.
float cloudSq( vec2 x, vec2 e, float shut )
{
	float along = dot( e, x );
	return dot( x, x ) - shut * along * along;
}

// The least of cloudSq() over the rectangle lo .. hi about centre c, shut
// = 1 - keep^2: zero with c inside; else it lies on an edge that faces c
// (the ellipse that first meets the rectangle meets it there), at the
// edge's own least, for a vertical edge x = d.x at y = shut e.x e.y d.x /
// ( 1 - shut e.y^2 ) (cloudSq is a convex quadratic in y along it), kept
// to the edge; likewise for a horizontal edge. Where c lies beside the
// rectangle in one axis only, the other candidate is a cut through the
// rectangle, which never goes below the least.
float cloudLeast( vec2 c, vec2 lo, vec2 hi, vec2 e, float shut )
{
	vec2 d    = clamp( c, lo, hi ) - c;  // offsets of the edges that face c
	vec2 dlo  = lo - c, dhi = hi - c;
	float cxy = shut * e.x * e.y;
	float ay  = 1.0 - shut * e.y * e.y;
	float ax  = 1.0 - shut * e.x * e.x;
	float y   = clamp( ay > 0.0 ? cxy * d.x / ay : 0.0, dlo.y, dhi.y );
	float x   = clamp( ax > 0.0 ? cxy * d.y / ax : 0.0, dlo.x, dhi.x );
	return max( min( cloudSq( vec2( d.x, y ), e, shut ), cloudSq( vec2( x, d.y ), e, shut ) ), 0.0 );
}

// Whether soft cloud i can weigh more than kWeightBound in the rectangle lo
// .. hi (P space), distances taken `margin` shorter: the most each lobe
// and the end-of-life blob can weigh at their nearest point of it, summed
// as the drawing sums them (debrisDraw(); debrisCloudWeight() in
// debris_reach.frag.glsl has the same sum with the lobes lined up). The
// shutter shortens distances only along the cloud's motion.
bool cloudTouches( int i, vec2 lo, vec2 hi, float margin )
{
	vec4 frame = pieceRow( i, 2 );
	vec4 fade  = pieceRow( i, 4 );
	vec4 lobes = pieceRow( i, 8 );
	vec4 shut  = pieceRow( i, 9 );
	vec2 e     = frame.zw;
	float keep = shut.z;
	float sh   = 1.0 - keep * keep;
	float sz   = shut.w;
	float d0   = max( sqrt( cloudLeast( frame.xy, lo, hi, e, sh ) ) - margin, 0.0 ) / sz;
	float d1   = max( sqrt( cloudLeast( lobes.xy, lo, hi, e, sh ) ) - margin, 0.0 ) / sz;
	float d2   = max( sqrt( cloudLeast( lobes.zw, lo, hi, e, sh ) ) - margin, 0.0 ) / sz;
	float lobe = 0.32 * ( exp( -2.2 * d0 * d0 ) + 0.7 * exp( -3.0 * d1 * d1 ) + 0.6 * exp( -3.5 * d2 * d2 ) );
	float blob = 0.85 * exp( -1.6 * d0 * d0 );
	float most = ( lobe / fade.w + 0.35 * blob * fade.x ) * fade.y;
	// Not a number (a cloud of no size): kept, as its round reach has it.
	return !( most <= kWeightBound );
}

// The tile's uv rectangle in P space, and whether it may hold pixels of the
// floor strip.
vec2 loP, hiP;
bool floorStrip;

// Whether piece i can touch the tile.
bool pieceTouches( int i )
{
	vec4 r  = pieceRow( i, 0 );
	vec2 cp = r.xy;
	// Room for rounding between the passes.
	float margin = 1e-4 + 1e-3 * max( r.z, 0.0 );
	bool touches = r.z >= 0.0 && distance( clamp( cp, loP, hiP ), cp ) <= r.z + margin;
#if FX_DEBRIS_BOUNDS == 1
	// The piece's bounds (row 8: lower left and upper right corners)
	// must meet the tile too.
	vec4 box = pieceRow( i, 8 );
	touches  = touches && all( lessThanEqual( box.xy - margin, hiP ) ) &&
	           all( greaterThanEqual( box.zw + margin, loP ) );
#elif FX_DEBRIS_BOUNDS == 2
	touches = touches && cloudTouches( i, loP, hiP, margin );
#endif
	if( !touches && floorStrip && r.w >= 0.0 )
	{
		float dx = abs( clamp( cp.x, loP.x, hiP.x ) - cp.x );
		float dy = abs( clamp( 0.03, loP.y, hiP.y ) - 0.03 );
		touches  = dx <= r.w + margin && dy <= 0.2 * r.w + margin;
	}
	return touches;
}

#if FX_DEBRIS_COARSE
// The bits of pieces first .. first + 23 that can touch the block. One call
// per word, so each word is a value of its own (a software rasteriser
// keeps a dynamically indexed array in memory, one scatter a piece).
uint blockWord( int first )
{
	uint word = 0u;
	for( int b = 0; b < 24; ++b )
		if( pieceTouches( first + b ) )
			word |= 1u << uint( b );
	return word;
}
#endif

void main()
{
	vec2 t  = floor( gl_FragCoord.xy );
	vec2 lo = t * tileSpan;  // the tile's uv rectangle
	vec2 hi = min( lo + tileSpan, vec2( 1.0 ) );
	loP = vec2( lo.x * aspect, lo.y );
	hiP = vec2( hi.x * aspect, hi.y );
	floorStrip = lo.y < 0.08;
#if FX_DEBRIS_COARSE
	fragColor = vec4( blockWord( 0 ), blockWord( 24 ), blockWord( 48 ), blockWord( 72 ) );
#else
	uvec4 todo  = uvec4( texelFetch( coarseTex, ivec2( t ) / FX_DEBRIS_BLOCK_TILES, 0 ) );
	uvec4 words = uvec4( 0u );
	while( any( notEqual( todo, uvec4( 0u ) ) ) )
	{
		int i = debrisTakeLowest( todo );
		if( pieceTouches( i ) )
			words |= uvec4( equal( ivec4( i / 24 ), ivec4( 0, 1, 2, 3 ) ) ) * ( 1u << uint( i % 24 ) );
	}
	fragColor = vec4( words );
#endif
}
