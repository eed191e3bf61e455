#version 410 core
// Derivatives of the physics signal (0.75 soft mask + 0.25 luma) at every
// field texel, written once so that the physics window reads one texel per
// tap instead of six: x = sig(right) - sig(left), y = sig(up) - sig(down),
// z = sig - the signal stored in the spring-velocity member (last frame's).
// A difference of reads one texel apart is the filtered read of the
// differences, so the physics pass gets what differencing filtered reads
// gives. The target is wider than the field by kPad texels on every side,
// holding what the clamped reads give there, because the window reaches past
// the field's edge. 32-bit floats: the difference of two half floats is
// exact there.
out vec4 derivOut;

uniform sampler2D fieldTex;   // mask field
uniform sampler2D physVTex;   // current spring-velocity member

const int kPad = 4;  // matches BodyPhysics

float sigAt( ivec2 p, ivec2 last )
{
	vec4 f = texelFetch( fieldTex, clamp( p, ivec2( 0 ), last ), 0 );
	return 0.75 * f.g + 0.25 * f.a;
}

void main()
{
	ivec2 p    = ivec2( gl_FragCoord.xy ) - kPad;
	ivec2 last = textureSize( fieldTex, 0 ) - 1;
	vec4 pv    = texelFetch( physVTex, clamp( p, ivec2( 0 ), last ), 0 );
	derivOut   = vec4( sigAt( p + ivec2( 1, 0 ), last ) - sigAt( p - ivec2( 1, 0 ), last ),
	                   sigAt( p + ivec2( 0, 1 ), last ) - sigAt( p - ivec2( 0, 1 ), last ),
	                   sigAt( p, last ) - ( 0.75 * pv.b + 0.25 * pv.a ), 0.0 );
}
