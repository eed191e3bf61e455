#version 410 core
// Uses debris_common.glsl and debris_piece.glsl, which the pass puts in front.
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

// Above 0: no piece of the material is drawn (its weight stays at or below
// the drawing's 0.001 cut) further than this many sizes of the piece at
// its age from its centre, after flutter and one frame of shutter; one
// value for each tenth of the life.
uniform float shapeReach[10];
uniform int shapeKind;  // the material's shape

// Below this a floor shadow is invisible in any output (a four-hundredth of
// an 8-bit step); a piece whose shadow stays below it in a whole tile is
// left out of the tile's set.
const float kShadowCut = 1e-5;

void main()
{
	int piece    = int( gl_FragCoord.x );
	DebrisView v = debrisView( piece );
	float life   = v.s1.x;
	float reach  = -1.0;
	float shadow = -1.0;
	if( life > 0.0 )
	{
		reach = v.ext;
		float shape = shapeReach[clamp( int( life * 10.0 ), 0, 9 )];
		if( shape > 0.0 )
		{
			// The motion blur of the drawing shortens distances along the
			// motion by at most 1 + blurLen; flutter moves the shape sideways.
			float sz = debrisSize( v );
			float fl = abs( mFlutA / max( mFlutW, 1e-3 ) ) * v.persp;
			reach = min( reach, shape * sz * ( 1.0 + debrisBlurLength( v, sz ) ) + fl );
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
	vec4 rows[kDebrisTableRows];
	rows[0] = vec4( v.cp, reach, shadow );
	debrisPieceRows( piece, shapeKind, v, rows );
	fragColor = rows[clamp( int( gl_FragCoord.y ), 0, kDebrisTableRows - 1 )];
}
