// ---------------------------------------------------------------- KorFX common
uniform vec2 maxUV;
uniform sampler2D maskField;
uniform vec2 fieldTexel;
uniform float beatClock;
uniform sampler2D motionField;
uniform sampler2D physField;
uniform sampler2D fxDisplacement;
uniform sampler2D stateTex;
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
uniform sampler2D echoTex0;
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
uniform sampler2D preTex;
uniform vec2 preTexel;
uniform sampler2D fxMaskReach;
uniform float fxMaskReachOn;

#define PI 3.14159265359
#define TAU 6.28318530718

// Field and memory accessors. Every position is clamped to the picture
// first, so reads outside it repeat the edge.
vec4 motionAt( vec2 p ) { return texture( motionField, clamp( p, 0.0, 1.0 ) ); }
vec2 bodyVel( vec2 p ) { return texture( physField, clamp( p, 0.0, 1.0 ) ).rg; }
vec2 inertiaD( vec2 p ) { return texture( physField, clamp( p, 0.0, 1.0 ) ).ba; }
// The same displacement from the pipeline's two-channel copy of it: the same
// values, and for a software renderer about half the cost of a read of four
// channels (the wrapper takes nine per pixel).
vec2 fxDisplacementAt( vec2 p ) { return texture( fxDisplacement, clamp( p, 0.0, 1.0 ) ).rg; }
vec4 echoAt( int i, vec2 p )
{
	vec2 q = clamp( p, 0.0, 1.0 );
	if( i == 0 ) return texture( echoTex0, q );
	if( i == 1 ) return texture( echoTex1, q );
	if( i == 2 ) return texture( echoTex2, q );
	return texture( echoTex3, q );
}
vec4 stateAt( vec2 p ) { return texture( stateTex, clamp( p, 0.0, 1.0 ) ); }
vec4 stateCell( vec2 p )
{
	ivec2 s = max( textureSize( stateTex, 0 ), ivec2( 1 ) );
	return texelFetch( stateTex, clamp( ivec2( clamp( p, 0.0, 1.0 ) * vec2( s ) ), ivec2( 0 ), s - 1 ), 0 );
}
vec4 preAt( vec2 p ) { return texture( preTex, clamp( p, 0.0, 1.0 ) ); }
vec4 preCell( vec2 p )
{
	ivec2 s = max( textureSize( preTex, 0 ), ivec2( 1 ) );
	return texelFetch( preTex, clamp( ivec2( clamp( p, 0.0, 1.0 ) * vec2( s ) ), ivec2( 0 ), s - 1 ), 0 );
}
vec4 field( vec2 p ) { return texture( maskField, clamp( p, 0.0, 1.0 ) ); }

// Geometry: P = ( uv.x * aspect, uv.y ) is one unit high, one pixel is PX().
float ASPECT() { return resolution.x / max( resolution.y, 1.0 ); }
float PX() { return 1.0 / max( resolution.y, 1.0 ); }
vec2 toP( vec2 uv ) { return vec2( uv.x * ASPECT(), uv.y ); }
vec2 toUV( vec2 P ) { return vec2( P.x / ASPECT(), P.y ); }
mat2 rot2( float a ) { float c = cos( a ); float s = sin( a ); return mat2( c, s, -s, c ); }

// Input access. The input is premultiplied; srcRGB un-premultiplies it.
vec4 srcPM( vec2 p ) { return texture( inputTexture, clamp( p, 0.0, 1.0 ) * maxUV ); }
vec3 srcRGB( vec2 p ) { vec4 c = srcPM( p ); return c.a > 1e-4 ? c.rgb / c.a : vec3( 0.0 ); }
float luma( vec3 c ) { return dot( c, vec3( 0.299, 0.587, 0.114 ) ); }
float maskAt( vec2 p )
{
	vec4 c = srcPM( p );
#ifdef FX_MASK_ALPHA
	// The program of frames that key the person on alpha.
	return c.a;
#else
	if( Scope < 0.5 ) return 1.0;
	int m = int( Mask_Source + 0.5 );
	if( m == 1 )
	{
		vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3( 0.0 );
		return smoothstep( Luma_Key - 0.04, Luma_Key + 0.04, luma( s ) ) * step( 1e-4, c.a );
	}
	if( m == 2 ) return 1.0;
	return c.a;
#endif
}
// How far to the left (x) and to the right (y) of p, in uv at p's height,
// maskAt( ) stays at or below 0.5 for certain: lower bounds from the
// pipeline's per-row reach field (blocks of the field row with the nearest
// block on either side where the mask can pass 0.5); 1e6 when no such block
// lies on that side, 0 when the pipeline made no bound this frame. Reads are
// clamped to the picture like maskAt's, and a clamped read moves no farther
// than the position it was asked for, so the bound holds for any p.
vec2 fxMaskDistance( vec2 p )
{
	ivec2 n   = textureSize( fxMaskReach, 0 );
	vec2 c    = clamp( p, 0.0, 1.0 );
	vec2 lr   = texelFetch( fxMaskReach, clamp( ivec2( c * vec2( n ) ), ivec2( 0 ), n - 1 ), 0 ).rg;
	float w   = 1.0 / float( n.x );
	float toL = lr.x < 0.0 ? 1e6 : c.x - ( lr.x + 1.0 ) * w;
	float toR = lr.y >= float( n.x ) ? 1e6 : lr.y * w - c.x;
	return fxMaskReachOn > 0.5 ? max( vec2( toL, toR ) - 1e-4, 0.0 ) : vec2( 0.0 );
}

// Hashes (0..1) and noises.
float hash11( float p )
{
	p = fract( p * 0.1031 );
	p *= p + 33.33;
	p *= p + p;
	return fract( p );
}
float hash21( vec2 p )
{
	vec3 q = fract( vec3( p.xyx ) * 0.1031 );
	q += dot( q, q.yzx + 33.33 );
	return fract( ( q.x + q.y ) * q.z );
}
vec2 hash22( vec2 p )
{
	vec3 q = fract( vec3( p.xyx ) * vec3( 0.1031, 0.1030, 0.0973 ) );
	q += dot( q, q.yzx + 33.33 );
	return fract( ( q.xx + q.yz ) * q.zy );
}
vec3 hash32( vec2 p )
{
	vec3 q = fract( vec3( p.xyx ) * vec3( 0.1031, 0.1030, 0.0973 ) );
	q += dot( q, q.yxz + 33.33 );
	return fract( ( q.xxy + q.yzz ) * q.zyx );
}
float vnoise( vec2 p )
{
	vec2 i = floor( p );
	vec2 f = fract( p );
	vec2 u = f * f * ( 3.0 - 2.0 * f );
	float a = hash21( i );
	float b = hash21( i + vec2( 1.0, 0.0 ) );
	float c = hash21( i + vec2( 0.0, 1.0 ) );
	float d = hash21( i + vec2( 1.0, 1.0 ) );
	return mix( mix( a, b, u.x ), mix( c, d, u.x ), u.y );
}
vec3 mod289( vec3 x ) { return x - floor( x / 289.0 ) * 289.0; }
vec4 mod289( vec4 x ) { return x - floor( x / 289.0 ) * 289.0; }
vec4 permute( vec4 x ) { return mod289( ( x * 34.0 + 1.0 ) * x ); }
float snoise( vec3 v )
{
	const vec2 C = vec2( 1.0 / 6.0, 1.0 / 3.0 );
	const vec4 D = vec4( 0.0, 0.5, 1.0, 2.0 );
	// Skewed cell and the offsets to its four corners.
	vec3 i = floor( v + dot( v, C.yyy ) );
	vec3 x0 = v - i + dot( i, C.xxx );
	vec3 g = step( x0.yzx, x0.xyz );
	vec3 l = 1.0 - g;
	vec3 i1 = min( g.xyz, l.zxy );
	vec3 i2 = max( g.xyz, l.zxy );
	vec3 x1 = x0 - i1 + C.xxx;
	vec3 x2 = x0 - i2 + C.yyy;
	vec3 x3 = x0 - D.yyy;
	i = mod289( i );
	vec4 p = permute( permute( permute(
		i.z + vec4( 0.0, i1.z, i2.z, 1.0 ) )
		+ i.y + vec4( 0.0, i1.y, i2.y, 1.0 ) )
		+ i.x + vec4( 0.0, i1.x, i2.x, 1.0 ) );
	// Gradients from a 7 x 7 ring.
	float n_ = 0.142857142857;
	vec3 ns = n_ * D.wyz - D.xzx;
	vec4 j = p - 49.0 * floor( p * ns.z * ns.z );
	vec4 x_ = floor( j * ns.z );
	vec4 y_ = floor( j - 7.0 * x_ );
	vec4 x = x_ * ns.x + ns.yyyy;
	vec4 y = y_ * ns.x + ns.yyyy;
	vec4 h = 1.0 - abs( x ) - abs( y );
	vec4 b0 = vec4( x.xy, y.xy );
	vec4 b1 = vec4( x.zw, y.zw );
	vec4 s0 = floor( b0 ) * 2.0 + 1.0;
	vec4 s1 = floor( b1 ) * 2.0 + 1.0;
	vec4 sh = -step( h, vec4( 0.0 ) );
	vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
	vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;
	vec3 p0 = vec3( a0.xy, h.x );
	vec3 p1 = vec3( a0.zw, h.y );
	vec3 p2 = vec3( a1.xy, h.z );
	vec3 p3 = vec3( a1.zw, h.w );
	vec4 norm = 1.79284291400159 - 0.85373472095314 * vec4( dot( p0, p0 ), dot( p1, p1 ), dot( p2, p2 ), dot( p3, p3 ) );
	p0 *= norm.x;
	p1 *= norm.y;
	p2 *= norm.z;
	p3 *= norm.w;
	// Falloff around each corner.
	vec4 m = max( 0.6 - vec4( dot( x0, x0 ), dot( x1, x1 ), dot( x2, x2 ), dot( x3, x3 ) ), 0.0 );
	m = m * m;
	return 42.0 * dot( m * m, vec4( dot( p0, x0 ), dot( p1, x1 ), dot( p2, x2 ), dot( p3, x3 ) ) );
}
float fbm2( vec2 p )
{
	float s = 0.0;
	float a = 0.5;
	for( int i = 0; i < 5; i++ )
	{
		s += a * vnoise( p );
		p = ( rot2( 0.5 ) * p ) * 2.03 + 11.7;
		a *= 0.5;
	}
	return s / 0.96875;
}
float fbm3( vec3 p )
{
	float s = 0.0;
	float a = 0.5;
	for( int i = 0; i < 4; i++ )
	{
		s += a * snoise( p );
		p = p * 2.02 + vec3( 5.1, 1.7, 9.3 );
		a *= 0.5;
	}
	return 0.5 + 0.5 * s / 0.9375;
}

// Field gradient (towards the inside of the performer on the mask channels)
// and colour helpers.
vec2 fieldGrad( vec2 p, int ch )
{
	vec2 e = fieldTexel * 1.5;
	vec4 fx1 = field( p + vec2( e.x, 0.0 ) );
	vec4 fx0 = field( p - vec2( e.x, 0.0 ) );
	vec4 fy1 = field( p + vec2( 0.0, e.y ) );
	vec4 fy0 = field( p - vec2( 0.0, e.y ) );
	return vec2( ( fx1[ ch ] - fx0[ ch ] ) / ( 2.0 * e.x ), ( fy1[ ch ] - fy0[ ch ] ) / ( 2.0 * e.y ) );
}
vec3 grad4( float t, vec3 a, vec3 b, vec3 c, vec3 d )
{
	t = clamp( t, 0.0, 1.0 ) * 3.0;
	if( t < 1.0 ) return mix( a, b, t );
	if( t < 2.0 ) return mix( b, c, t - 1.0 );
	return mix( c, d, t - 2.0 );
}
vec3 hex( int h ) { return vec3( float( ( h >> 16 ) & 255 ), float( ( h >> 8 ) & 255 ), float( h & 255 ) ) / 255.0; }

// Premultiplied output.
vec4 outPM( vec3 c, float a ) { a = clamp( a, 0.0, 1.0 ); return vec4( clamp( c, 0.0, 1.0 ) * a, a ); }
vec4 safePM( vec4 c )
{
	if( any( isnan( c ) ) || any( isinf( c ) ) ) return vec4( 0.0 );
	c = clamp( c, 0.0, 1.0 );
	return vec4( min( c.rgb, vec3( c.a ) ), c.a );
}
vec4 over( vec4 top, vec4 under ) { return top + under * ( 1.0 - top.a ); }
