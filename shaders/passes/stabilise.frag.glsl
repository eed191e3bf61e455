#version 410 core
// Uses hostTexel() and hostTexelAt() from host_texel.glsl, which the pass puts
// in front.
// Input stabiliser: smooths small alpha changes over time, takes large ones at
// once, and keeps the colour of fading edge pixels from the previous frame.
// Reads and writes premultiplied colour over the whole input texture.
// STABILISE_SAME_SIZE: the target has the input's size, so each pixel takes
// its own input texel; otherwise the input is resampled to the target (a
// reduced render size). The previous member always has the target's size.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;   // fraction of a small alpha change accepted per frame
uniform float warm;


void main()
{
#ifdef STABILISE_SAME_SIZE
	vec4 c = hostTexelAt( inputTexture, ivec2( gl_FragCoord.xy ) );
#else
	vec4 c = hostTexel( inputTexture, uv );
#endif
	vec4 p = texelFetch( prevTex, ivec2( gl_FragCoord.xy ), 0 );

	float k  = clamp( amin + smoothstep( 0.1, 0.45, abs( c.a - p.a ) ), 0.0, 1.0 );
	float as = warm > 0.5 ? mix( p.a, c.a, k ) : c.a;

	// Straight colour from the input, else from the previous frame, else
	// black: the chosen one is divided, once (both divisions of a branch
	// would run on a renderer that runs both sides).
	vec4 from     = c.a > 0.02 ? c : p.a > 1e-3 ? p : vec4( 0.0, 0.0, 0.0, 1.0 );
	vec3 straight = from.rgb / from.a;

	fragColor = vec4( straight * as, as );
}
