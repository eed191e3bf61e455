
// Cross-section of a strand: 1 on its centre line, falling off towards the
// border with the next strand. floor( fs ) numbers the strand, w is its
// relative half-width.
float ribbon( float fs, float w )
{
	float d = abs( fract( fs ) - 0.5 ) * 2.0;
	return exp( -d * d / max( w * w, 1e-4 ) );
}

void main()
{
	SETUP
	float px = PX();
	float t = time * Flow;
	vec4 F = field( uv );
#ifdef FX_BELOW_BAND
	// This program draws only rows that lie below the shoulder band
	// (Height - 0.18) however far the body shifts the picture: upper is
	// exactly 0 there, so the ribbons, the wrap, the glow and the rim add
	// nothing, the beams lie far above, and only a star reads fromBody.
	float upper = 0.0;
#else
	float upper = smoothstep( Height - 0.18, Height + 0.08, uv.y );
#endif

	// Star cells of 5 x 5 pixels (drawn last); decided here because below
	// the band only a star needs the trace.
	vec3 sh = hash32( floor( P / ( 5.0 * px ) ) );
	bool starCell = sh.x >= 0.995 - 0.006 * Stars;

	// Trace sideways toward the body; the nearest hit wins, the body to the
	// left (stream running right, side +1) first at equal distance. No step
	// on a side nearer than where the mask can first pass 0.5 on that side
	// can hit, so each side starts at the last step before that. One read a
	// round, of the nearer of the two sides' next steps (the left first at
	// equal steps): a side with no body near it costs no reads while the
	// other is traced.
	float dist = 9.0;
	float side = 0.0;
#ifndef FX_NO_STREAM
	// (FX_NO_STREAM: this program draws only where no trace can meet the
	// body on a side whose streams are kept, so dist stays 9 and fromBody 0.)
	vec2 clear = fxMaskDistance( uv );
	float stepLen = Reach * 0.7 / 12.0;
	int kL = stepLen > 0.0 ? int( min( floor( clear.x / stepLen ), 13.0 ) ) : 0;
	int kR = stepLen > 0.0 ? int( min( floor( clear.y / stepLen ), 13.0 ) ) : 0;
#ifdef FX_BELOW_BAND
	if( !starCell )
	{
		kL = 13;
		kR = 13;
	}
#endif
	while( min( kL, kR ) <= 12 )
	{
		bool left = kL <= kR;
		int k = left ? kL : kR;
		float dx = Reach * 0.7 * float( k ) / 12.0;
		if( maskAt( uv + vec2( left ? -dx : dx, 0.0 ) ) > 0.5 )
		{
			dist = dx;
			side = left ? 1.0 : -1.0;
			break;
		}
		if( left )
			kL++;
		else
			kR++;
	}
#endif

	// Keep only the streams on the chosen side(s).
	int m = int( Direction + 0.5 );
	if( m == 0 && side < 0.0 ) dist = 9.0;
	if( m == 1 && side > 0.0 ) dist = 9.0;

	bool hit = dist < 8.0;
	float fromBody = hit ? exp( -dist / ( Reach * 0.5 ) ) : 0.0;
	float dd = hit ? dist : 0.0;

	vec3 acc = vec3( 0.0 );
	float aa = 0.0;

	// Streaming ribbons, two layers. Everything here is scaled by
	// fromBody * upper, so it is skipped where that is zero.
	if( fromBody * upper > 0.0 )
	{
		for( int li = 0; li < 2; li++ )
		{
			float fl = float( li );
			float fs = P.y * Strands * ( 0.55 + 0.45 * fl )
			         + sin( P.x * ( 4.0 + 3.0 * fl ) * side - t * ( 2.0 + fl ) + P.y * 7.0 ) * ( 0.5 + 26.0 * dd )
			         + 5.0 * fbm2( vec2( P.x * 1.6 * side - 0.6 * t, P.y * 2.5 + 7.0 * fl ) );
			vec3 hs = hash32( vec2( floor( fs ), 3.0 + fl ) );
			float w = 0.12 + 0.22 * hs.y;
			float rb = hs.z >= 0.18 ? ribbon( fs, w ) : 0.0;
			float hue = hs.x < Warmth
				? fract( 0.98 + hs.x / max( Warmth, 1e-3 ) * 0.17 )
				: fract( hs.x + P.x * 0.3 * side + 0.07 * t );
			vec3 c = mix( vec3( 1.0 ), hsv2rgb( vec3( hue, 0.9, 1.0 ) ), Rainbow );
			if( hs.y >= 0.72 ) c = mix( c, vec3( 1.0, 0.62, 0.25 ), 0.7 );
			float core = hs.y >= 0.88 ? ribbon( fs, 0.35 * w ) : 0.0;
			acc += ( c * rb + vec3( 1.0, 0.95, 0.85 ) * 1.5 * core ) * fromBody * upper * ( 1.4 - 0.4 * fl );
			aa += ( rb + 1.5 * core ) * fromBody * upper;
		}
	}

	// Ribbons wrapping the outline, along the iso-lines of the large blur,
	// only in the soft band around it; the noise is skipped outside.
	float wrapBand = smoothstep( 0.03, 0.25, F.b ) * ( 1.0 - smoothstep( 0.6, 0.95, F.b ) ) * upper * Wrap;
	if( wrapBand != 0.0 )
	{
		float wfs = F.b * Strands * 0.35 + 2.5 * fbm2( P * 3.0 + vec2( 0.3 * t, 0.0 ) ) + 0.4 * t;
		vec3 wh = hash32( vec2( floor( wfs ), 9.0 ) );
		float wrap = ribbon( wfs, 0.18 + 0.2 * wh.y ) * ( wh.z >= 0.25 ? 1.0 : 0.0 ) * wrapBand;
		vec3 wc = hsv2rgb( vec3( fract( wh.x + 0.05 * t ), 0.85, 1.0 ) );
		acc += 1.5 * wc * wrap;
		aa += wrap;
	}

	// Up to three rainbow beams above the shoulder line, re-drawn every 4 units of t.
	// They reach sideways only as far as the trace found the body.
	vec3 beamCol = vec3( 0.0 );
	float beamCov = 0.0;
	for( int k = 0; k < 3 && fromBody * Beams != 0.0; k++ )
	{
		vec3 hb = hash32( vec2( float( k ), floor( 0.25 * t ) ) );
		float by = Height + 0.12 + 0.18 * hb.x;
		float bw = 0.012 + 0.02 * hb.y;
		float across = ( uv.y - by ) / bw;
		float inB = exp( -2.0 * across * across ) * ( abs( across ) <= 1.6 ? 1.0 : 0.0 )
		          * fromBody * ( hb.z >= 0.4 ? 1.0 : 0.0 ) * Beams;
		if( inB != 0.0 )
		{
			vec3 bc = hsv2rgb( vec3( clamp( 0.3 * across + 0.5, 0.0, 1.0 ) * 0.8, 0.9, 1.0 ) );
			beamCol += 1.6 * bc * inB;
			beamCov += inB;
		}
	}
	acc += beamCol;
	aa += beamCov;

	// Glow halo.
	float gl = smoothstep( 0.02, 0.6, F.b ) * upper * Glow * 0.4;
	if( gl != 0.0 )
	{
		acc += hsv2rgb( vec3( fract( 0.04 * t + uv.y ), 0.75, 1.0 ) ) * 0.6 * gl;
		aa += 0.5 * gl;
	}

	// Twinkling stars; they twinkle with the unscaled time.
	float star = ( starCell ? 1.0 : 0.0 ) * ( 0.5 + 0.5 * sin( 4.0 * time + 30.0 * sh.y ) )
	           * ( fromBody + 0.4 * upper );
	acc += vec3( star );
	aa += star;

	// The darkened performer with a coloured rim on its outline.
	float rim = ( 1.0 - 2.0 * abs( F.b - 0.5 ) ) * a * upper;
	vec3 person = s * ( 1.0 - 0.85 * Dark );
	if( rim != 0.0 ) person += hsv2rgb( vec3( fract( uv.y + 0.05 * t ), 0.8, 1.0 ) ) * 0.5 * rim;

	vec3 col = person * a + acc;
	float al = clamp( a + aa, 0.0, 1.0 );
	fragColor = finish( clamp( col / max( al, 1e-3 ), 0.0, 1.0 ), al, uv );
}
