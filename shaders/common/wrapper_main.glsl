void main()
{
	// The pixel's texture coordinate from its window position rather than
	// interpolated from the vertices: the pass may be drawn in parts, each
	// with a viewport of its own, and a pixel must get the same coordinate
	// whichever part draws it.
	vec2 texCoord = ( gl_FragCoord.xy - fxDrawArea.xy ) / fxDrawArea.zw * maxUV;
	vec2 uv0 = texCoord / maxUV;
	fxUV = texCoord;
	fxUV0 = texCoord;
#if FX_GENERIC_INERTIA && !defined( FX_BODY_STILL )
	// Ride the body: shift the effect's coordinate against the low-passed
	// spring displacement, a nine-tap sunflower mean. At large outputs the
	// pipeline precomputes that mean and binds it in the displacement's
	// place, so the centre tap reads it. One texture for both cases: a
	// renderer that runs both sides of a branch would otherwise read a
	// separate texture at every output size.
	if( Inertia > 0.0 )
	{
		vec2 centre = fxDisplacementAt( uv0 );
		vec2 sum = 2.0 * centre;
		for( int k = 1; k < 9; k++ )
		{
			float ang = 2.39996 * float( k );
			float rad = 0.04 * sqrt( float( k ) / 8.0 );
			sum += fxDisplacementAt( uv0 + vec2( cos( ang ) * rad * resolution.y / resolution.x, sin( ang ) * rad ) );
		}
		vec2 Dm = fxInertiaPre > 0.5 ? centre : sum / 10.0;
		float dl = length( Dm );
		if( dl > 0.02 ) Dm *= 0.02 / dl;
		// No shift for a body at rest (no micro-jitter).
		Dm *= smoothstep( 0.0015, 0.005, dl );
		fxUV = texCoord - Dm * Inertia * maxUV;
	}
#endif
	// FX_BODY_STILL: drawn only where every tap reads a displacement of at
	// most 0.001 per component (tiles out of the taps' reach of the
	// pipeline's moving blocks), so Dm is at most 0.00142 long, the
	// smoothstep gives 0 and fxUV stays texCoord.
	fxMainKor();
#if FX_MAKE_3D && !defined( FX_LOOKS_OFF )
	// The lighting, tone curve and glossy tube can leave 0..1 and push colour
	// above alpha; the host must still get valid premultiplied colour.
	if( Studio_3D > 0.001 )
		fragColor = safePM( make3DPM( fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6, Studio_3D * 0.7 ) );
#endif
#if FX_MOTION_REVEAL && !defined( FX_REVEAL_OFF )
	// Show the effect only where the picture moved recently.
	if( Motion_Mode > 0.5 && Motion > 0.001 )
	{
		float mv = smoothstep( 0.02, 0.5, texture( revealField, texCoord ).r );
		fragColor = mix( srcPM( uv0 ), fragColor, mix( 1.0, mv, Motion ) );
	}
#endif
}
