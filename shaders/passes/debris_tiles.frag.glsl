#version 410 core
// Uses debris_common.glsl and debris_piece.glsl, which the pass puts in front.
// Debris tile list: one texel per tile of the output, holding the set of
// pieces that can touch any pixel of the tile as 96 bits, 24 per channel
// (whole numbers below 2^24 are exact in a float). A piece belongs to a
// tile when its reach (the drawing pass's own skip test) meets the tile, or
// when its floor shadow there can exceed kShadowCut. The drawing pass then
// visits only those pieces, so a far piece costs a pixel nothing.
out vec4 fragColor;

uniform vec2 tileSpan;  // uv of a whole tile (8 pixels); the last may be cut
// Above 0: no piece of the material is drawn (its weight stays at or below
// the drawing's 0.001 cut) further than this many sizes of the piece at
// its age from its centre, after flutter and one frame of shutter; one
// value for each tenth of the life.
uniform float shapeReach[10];

// Below this a floor shadow is invisible in any output (a four-hundredth of
// an 8-bit step); a piece whose shadow stays below it in the whole tile is
// left out there.
const float kShadowCut = 1e-5;

void main()
{
	vec2 t  = floor( gl_FragCoord.xy );
	vec2 lo = t * tileSpan;  // the tile's uv rectangle
	vec2 hi = min( lo + tileSpan, vec2( 1.0 ) );
	vec2 loP = vec2( lo.x * aspect, lo.y );
	vec2 hiP = vec2( hi.x * aspect, hi.y );
	bool floorStrip = lo.y < 0.08;

	uint words[4] = uint[4]( 0u, 0u, 0u, 0u );
	for( int i = 0; i < 96; ++i )
	{
		DebrisView v = debrisView( i );
		float life   = v.s1.x;
		if( life <= 0.0 )
			continue;
		float reach = v.ext;
		float shape = shapeReach[clamp( int( life * 10.0 ), 0, 9 )];
		if( shape > 0.0 )
		{
			// The motion blur of the drawing shortens distances along the
			// motion by at most 1 + blurLen; flutter moves the shape sideways.
			float sz = debrisSize( v );
			float fl = abs( mFlutA / max( mFlutW, 1e-3 ) ) * v.persp;
			reach = min( reach, shape * sz * ( 1.0 + debrisBlurLength( v, sz ) ) + fl );
		}
		// Room for rounding between this pass and the drawing pass.
		float margin = 1e-4 + 1e-3 * reach;
		bool touches = distance( clamp( v.cp, loP, hiP ), v.cp ) <= reach + margin;
		if( !touches && floorStrip && life >= 0.001 && debrisNearFloor( v ) )
		{
			// exp( -|sp|^2 / D ) * exp( -12 max( hgt, 0 ) ) * 0.5 > kShadowCut
			// inside the box |dx| < sqrt( D Lc ), |dy| < sqrt( D Lc ) / 5.
			float Lc = log( 0.5 / kShadowCut ) - 12.0 * max( v.s0.y - 0.03, 0.0 );
			if( Lc > 0.0 )
			{
				float r   = sqrt( max( 2.0 * v.sz0 * v.sz0, 1e-6 ) * Lc );
				float dx  = abs( clamp( v.cp.x, loP.x, hiP.x ) - v.cp.x );
				float dy  = abs( clamp( 0.03, loP.y, hiP.y ) - 0.03 );
				touches = dx <= r + margin && dy <= 0.2 * r + margin;
			}
		}
		if( touches )
			words[i / 24] |= 1u << uint( i % 24 );
	}
	fragColor = vec4( words[0], words[1], words[2], words[3] );
}
