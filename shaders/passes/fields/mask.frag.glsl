#version 410 core
// Uses hostTexel() from host_texel.glsl, which the pass puts in front.
// Mask field: condenses the visible input picture into one field texel from
// 2 x 2 samples. r = mask coverage, a = premultiplied luma; g and b are filled
// by the blur passes. The coverage also goes to a two-channel target (r),
// where the horizontal blur reads its taps.
// With MASK_WITH_MOTION defined (the effects with a motion field) the pass
// also writes the motion field from the same four input reads: r = fading,
// spreading motion trail, g = raw motion of this frame, b = this frame's luma
// (compared against by the next frame), taken from the premultiplied colour
// as it comes.
in vec2 uv;
layout( location = 0 ) out vec4 fragColor;
layout( location = 1 ) out vec4 tapOut;
#ifdef MASK_WITH_MOTION
layout( location = 2 ) out vec4 motionOut;

uniform sampler2D motionPrev;  // the current motion member
uniform float sens;
uniform float decay;
uniform float motionWarm;
#endif

uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;   // 0 alpha, 1 luma key, 2 whole frame
uniform float lumaKey;

const vec3 kLumaWeights = vec3( 0.299, 0.587, 0.114 );


void main()
{
	int mode = int( maskMode + 0.5 );
	float maskSum = 0.0;
	float lumaSum = 0.0;
	float motionLumaSum = 0.0;
	for( int k = 0; k < 4; ++k )
	{
		vec2 offs = vec2( ( k & 1 ) == 0 ? -0.25 : 0.25, ( k & 2 ) == 0 ? -0.25 : 0.25 ) * fieldTexel;
		vec4 c    = hostTexel( inputTexture, clamp( uv + offs, 0.0, 1.0 ) * maxUV );
		vec3 s    = c.a > 1e-4 ? c.rgb / c.a : vec3( 0.0 );
		float y   = dot( s, kLumaWeights );

		float m;
		if( mode == 1 )
			m = smoothstep( lumaKey - 0.04, lumaKey + 0.04, y ) * step( 1e-4, c.a ); // transparent pixels never key
		else if( mode == 2 )
			m = 1.0;
		else
			m = c.a;

		maskSum += m;
		lumaSum += y * c.a;
		motionLumaSum += dot( c.rgb, kLumaWeights );
	}
	fragColor = vec4( maskSum * 0.25, 0.0, 0.0, lumaSum * 0.25 );
	tapOut    = vec4( fragColor.r, 0.0, 0.0, 0.0 );
#ifdef MASK_WITH_MOTION
	// The motion field has the field's size: its texel and the four next
	// to it are fetched (clamped at the edge, as the texture's wrap mode
	// clamps), at far less than the cost of filtered reads at their centres.
	float lc    = 0.25 * motionLumaSum;
	ivec2 texel = ivec2( gl_FragCoord.xy );
	ivec2 last  = textureSize( motionPrev, 0 ) - 1;
	vec4 p      = texelFetch( motionPrev, texel, 0 );
	float thr = mix( 0.14, 0.012, sens );
	float raw = smoothstep( thr, 2.5 * thr + 0.02, abs( lc - p.b ) ) * motionWarm;

	float nb = 0.25 * ( texelFetch( motionPrev, clamp( texel + ivec2( 1, 0 ), ivec2( 0 ), last ), 0 ).r +
	                    texelFetch( motionPrev, clamp( texel - ivec2( 1, 0 ), ivec2( 0 ), last ), 0 ).r +
	                    texelFetch( motionPrev, clamp( texel + ivec2( 0, 1 ), ivec2( 0 ), last ), 0 ).r +
	                    texelFetch( motionPrev, clamp( texel - ivec2( 0, 1 ), ivec2( 0 ), last ), 0 ).r );

	float hist = max( raw, mix( p.r, nb, 0.5 ) * decay );
	motionOut  = vec4( hist, raw, lc, 1.0 );
#endif
}
