#version 410 core
// Uses debris/common.glsl and debris/piece.glsl, which the pass puts in front.
// The piece table: one column per piece (96 x kDebrisTableRows), worked out
// once per frame instead of once per tile or pixel. Row 0 is what the tile
// list needs to know of a piece:
//   xy  the projected centre (P space)
//   z   how far from it the piece can leave paint or glow on the picture;
//       -1 for a piece that is not alive
//   w   half the width of the box around ( cp.x, 0.03 ) outside which its
//       floor shadow stays below kShadowCut (the box is a fifth as high);
//       -1 where it casts none that large
// The other rows are what the drawing reads of the piece (debrisPieceRows).
out vec4 fragColor;

uniform int shapeKind;  // the material's shape

// Below this a floor shadow is invisible in any output (a four-hundredth of
// an 8-bit step); a piece whose shadow stays below it in a whole tile is
// left out of the tile's set.
const float kShadowCut = 1e-5;

// Below the drawing's weight cut of 0.001, with room for rounding.
const float kWeightBound = 0.0009;

// The most a soft cloud (rows of the table: fade) can weigh r sizes from
// its centre, for r of 0.45 or more: the three lobes lined up toward the
// pixel (their offsets are 0.45 and 0.4 sizes), shrunk by the growth
// (fade.w), the end-of-life blob adding at most 0.35 of itself (fade.x),
// thinned out by depth, fade and shutter (fade.y). It falls with r.
float debrisCloudWeight( float r, vec4 fade )
{
	float a     = max( r - 0.45, 0.0 );
	float b     = max( r - 0.4, 0.0 );
	float lobes = 0.32 * ( exp( -2.2 * r * r ) + 0.7 * exp( -3.0 * a * a ) + 0.6 * exp( -3.5 * b * b ) );
	float blob  = 0.85 * exp( -1.6 * r * r );
	return ( lobes / fade.w + 0.35 * blob * fade.x ) * fade.y;
}

// How far from its centre, in sizes at its age, a soft cloud can leave
// anything above the cut: bisection between 0.5 and 2.5 sizes (beyond 2.5
// no cloud weighs 0.0001), keeping the far end where the weight is below.
float debrisCloudReach( vec4 fade )
{
	float lo = 0.5, hi = 2.5;
	for( int k = 0; k < 12; ++k )
	{
		float r = 0.5 * ( lo + hi );
		if( debrisCloudWeight( r, fade ) <= kWeightBound )
			hi = r;
		else
			lo = r;
	}
	return hi;
}

void main()
{
	int piece    = int( gl_FragCoord.x );
	DebrisView v = debrisView( piece );
	float life   = v.s1.x;
	float reach  = -1.0;
	float shadow = -1.0;
	vec4 rows[kDebrisTableRows];
	debrisPieceRows( piece, shapeKind, v, rows );
	if( life > 0.0 )
	{
		reach = v.ext;
		if( shapeKind == 4 )
		{
			// A soft cloud's own weight at its age bounds it well inside the
			// drawing's reach (made for the biggest puff) while it is young
			// and small or old and faint. The motion blur of the drawing
			// shortens distances along the motion by at most 1 + blurLen;
			// flutter moves the shape sideways.
			float sz = debrisSize( v );
			float fl = abs( mFlutA / max( mFlutW, 1e-3 ) ) * v.persp;
			reach = min( reach, debrisCloudReach( rows[4] ) * sz * ( 1.0 + debrisBlurLength( v, sz ) ) + fl );
		}
	}
	if( life >= 0.001 && debrisNearFloor( v ) )
	{
		// exp( -|sp|^2 / D ) * exp( -12 max( hgt, 0 ) ) * 0.5 > kShadowCut
		// inside the box |dx| < sqrt( D Lc ), |dy| < sqrt( D Lc ) / 5.
		float Lc = log( 0.5 / kShadowCut ) - 12.0 * max( v.s0.y - 0.03, 0.0 );
		if( Lc > 0.0 )
			shadow = sqrt( max( 2.0 * v.sz0 * v.sz0, 1e-6 ) * Lc );
	}
	rows[0] = vec4( v.cp, reach, shadow );
	fragColor = rows[clamp( int( gl_FragCoord.y ), 0, kDebrisTableRows - 1 )];
}
