
// ---------------------------------------------------------------- 3D volume
// The blurred mask field is read as an inflated height field (rounded like a
// body), with fine relief from the picture's luma on top, and lit.

// Slopes of the surface around uv: gB of the body height (0.65 large blur +
// 0.35 small blur), gL of the luma (only on the performer), gM of the crisp
// mask edge. F is the field at uv itself.
void fxSurface( vec2 uv, out vec4 F, out vec2 gB, out vec2 gL, out vec2 gM )
{
	vec2 e = fieldTexel * 2.0;
	F = field( uv );
	vec4 Fx1 = field( uv + vec2( e.x, 0.0 ) );
	vec4 Fx0 = field( uv - vec2( e.x, 0.0 ) );
	vec4 Fy1 = field( uv + vec2( 0.0, e.y ) );
	vec4 Fy0 = field( uv - vec2( 0.0, e.y ) );
	gB = vec2( ( 0.65 * Fx1.b + 0.35 * Fx1.g ) - ( 0.65 * Fx0.b + 0.35 * Fx0.g ),
	           ( 0.65 * Fy1.b + 0.35 * Fy1.g ) - ( 0.65 * Fy0.b + 0.35 * Fy0.g ) );
	gL = F.r >= 0.2 ? vec2( Fx1.a - Fx0.a, Fy1.a - Fy0.a ) : vec2( 0.0 );
	gM = vec2( Fx1.r - Fx0.r, Fy1.r - Fy0.r );
}

// Effects pass Volume_3D as amt: the lean variant of the main program
// (FX_LOOKS_OFF), which runs only while Volume_3D and Studio_3D are off,
// leaves the relief out.
vec3 vol3D( vec3 col, vec2 uv, float amt )
{
#ifdef FX_LOOKS_OFF
	return col;
#else
	if( amt <= 0.001 ) return col;
	vec4 F;
	vec2 gB, gL, gM;
	fxSurface( uv, F, gB, gL, gM );
	vec3 N = normalize( vec3( -( 7.0 * gB + 1.2 * gM + 1.8 * gL ), 1.0 ) );
	vec3 Ld = normalize( vec3( -0.45, 0.55, 0.7 ) );
	vec3 H = normalize( Ld + vec3( 0.0, 0.0, 1.0 ) );
	// References for a flat surface, so that flat stays unchanged.
	float flatD = 0.3 + Ld.z;
	float flatS = pow( H.z, 40.0 );
	float dif = ( 0.3 + clamp( dot( N, Ld ), 0.0, 1.0 ) ) / flatD;
	float rim = pow( 1.0 - clamp( N.z, 0.0, 1.0 ), 1.6 );
	float spc = max( pow( clamp( dot( N, H ), 0.0, 1.0 ), 40.0 ) - flatS, 0.0 );
	float ao = F.b > 0.98 ? 1.0 : 0.55 + 0.45 * smoothstep( 0.0, 0.6, F.b );
	vec3 lit = col * dif * ao + ( 0.6 * col + 0.4 ) * rim * 0.7 + vec3( 0.55 * spc );
	return mix( col, lit, amt * smoothstep( 0.02, 0.25, F.r + 0.5 * F.g ) );
#endif
}

vec4 vol3DPM( vec4 pm, vec2 uv, float amt )
{
	vec3 c = pm.a > 1e-4 ? pm.rgb / pm.a : vec3( 0.0 );
	return vec4( vol3D( c, uv, amt ) * pm.a, pm.a );
}

vec2 bodyVelP( vec2 p ) { vec2 v = bodyVel( p ) * 1.6; return vec2( v.x * ASPECT(), v.y ); }
vec2 inertiaP( vec2 p ) { vec2 d = inertiaD( p ); return vec2( d.x * ASPECT(), d.y ) * Inertia; }

// A shaded tube lying along the outline (where the large blur crosses the
// level cb), premultiplied.
vec4 rimTube3( vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy )
{
	if( width <= 0.001 ) return vec4( 0.0 );
	float hw = 0.05 + 0.14 * width;
	float cb = 0.5 + 0.2 * inset;
	vec2 pp = uv * vec2( resolution.x / resolution.y, 1.0 );
	float nz = ( fbm2( 7.0 * pp + vec2( 0.0, 0.1 * time ) ) - 0.5 ) * 1.2 * lumpy;
	float b = field( uv ).b;
	float w = 1.0 - abs( b - cb ) / hw + nz;
	if( w <= 0.0 ) return vec4( 0.0 );
	vec2 e = fieldTexel * 1.5;
	float wx = abs( field( uv + vec2( e.x, 0.0 ) ).b - cb ) - abs( field( uv - vec2( e.x, 0.0 ) ).b - cb );
	float wy = abs( field( uv + vec2( 0.0, e.y ) ).b - cb ) - abs( field( uv - vec2( 0.0, e.y ) ).b - cb );
	float prof = sqrt( clamp( w, 0.0, 1.0 ) );
	vec3 N = normalize( vec3( vec2( wx, wy ) / hw * 5.0 / max( prof, 0.2 ) + 0.6 * nz, 1.0 ) );
	vec3 Ld = normalize( vec3( -0.4, 0.6, 0.7 ) );
	float df = max( dot( N, Ld ), 0.0 );
	float sp = pow( max( dot( reflect( -Ld, N ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 ), 20.0 + 60.0 * gloss );
	float fr = pow( 1.0 - N.z, 2.0 );
	vec3 col = mix( c0, c1, df ) * ( 0.45 + 0.7 * df ) + hi * sp * ( 0.4 + gloss ) + 0.35 * c1 * fr;
	float al = smoothstep( 0.0, 0.15, w );
	return vec4( col * al, al );
}

// The studio 3D look for a premultiplied effect output: a lit dome with a
// clear coat whose key light swings against the body's motion, a glossy tube
// along the outline and a drop shadow.
vec4 make3DPM( vec4 fx, vec2 uv, float relief, float edge, float shadow )
{
	vec4 F;
	vec2 gB, gL, gM;
	fxSurface( uv, F, gB, gL, gM );
	vec3 N = normalize( vec3( -( 7.5 * gB + 2.2 * gL ) * relief, 1.0 ) );
	vec3 c = fx.a > 1e-4 ? fx.rgb / fx.a : vec3( 0.0 );
	float cm = max( c.r, max( c.g, c.b ) );
	vec3 hueC = cm > 1e-3 ? c / cm : vec3( 1.0 );

	vec2 bv = bodyVel( uv ) * 1.6;
	vec3 V = vec3( 0.0, 0.0, 1.0 );
	vec3 Lk = normalize( vec3( -0.45 - 0.5 * bv.x, 0.62 - 0.5 * bv.y, 0.62 ) );
	vec3 Lr = normalize( vec3( 0.75, 0.25, -0.35 ) );
	vec3 Lf = normalize( vec3( 0.5, -0.3, 0.8 ) );

	float dk = max( dot( N, Lk ), 0.0 );
	float df = max( dot( N, Lf ), 0.0 );
	float wrapR = clamp( ( dot( N, Lr ) + 0.55 ) / 1.55, 0.0, 1.0 );
	float fres = pow( 1.0 - max( N.z, 0.0 ), 2.5 );
	vec3 Hk = normalize( Lk + V );
	float coat = pow( max( dot( N, Hk ), 0.0 ), 110.0 );
	float broad = pow( max( dot( N, Hk ), 0.0 ), 14.0 );
	float ao = mix( 0.55, 1.0, smoothstep( 0.45, 0.92, F.b ) );

	vec3 lit = c * ( vec3( 1.0, 0.96, 0.9 ) * dk + vec3( 0.75, 0.85, 1.0 ) * 0.28 * df + 0.4 ) * ao
	         + vec3( 1.0, 0.97, 0.92 ) * ( 0.95 * coat + 0.18 * broad )
	         + mix( vec3( 0.65, 0.8, 1.0 ), hueC, 0.65 ) * fres * wrapR * 0.9;
	lit = 1.0 - exp( -1.7 * lit );
	lit = mix( vec3( dot( lit, vec3( 0.299, 0.587, 0.114 ) ) ), lit, 1.18 );
	vec4 r = vec4( mix( c, lit, clamp( 1.1 * relief, 0.0, 1.0 ) ) * fx.a, fx.a );

	// Outline tube, tinted by the effect where it is opaque, else by the
	// input a little inside the outline.
	vec2 g = fieldGrad( uv, 2 );
	vec2 inw = length( g ) > 1e-3 ? normalize( g ) * 0.015 : vec2( 0.0 );
	vec4 s4 = srcPM( uv + inw );
	vec3 tint = fx.a > 0.25 ? c : ( s4.a > 1e-3 ? s4.rgb / s4.a : vec3( 0.6 ) );
	vec4 rim = rimTube3( uv, edge, 0.3 * tint, 1.15 * tint + 0.05, vec3( 1.0 ), 0.9, 0.35, 0.55 );
	vec4 res = over( rim, r );

	// Soft drop shadow to the lower right plus a tight contact shadow.
	float sh = 0.55 * smoothstep( 0.05, 0.55, field( uv + vec2( -0.02, 0.032 ) ).b )
	         + 0.35 * smoothstep( 0.3, 0.6, field( uv + vec2( -0.004, 0.006 ) ).b );
	return over( res, vec4( 0.0, 0.0, 0.0, clamp( sh * shadow, 0.0, 0.9 ) * ( 1.0 - res.a ) ) );
}

void hudOver( inout vec3 col, inout float alpha, vec4 hud )
{
	float na = hud.a + alpha * ( 1.0 - hud.a );
	if( na > 1e-4 ) col = ( hud.rgb + col * alpha * ( 1.0 - hud.a ) ) / na;
	alpha = na;
}
