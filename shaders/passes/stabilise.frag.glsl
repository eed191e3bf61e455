#version 410 core
// Uses hostTexel() from host_texel.glsl, which the pass puts in front.
// Input stabiliser: smooths small alpha changes over time, takes large ones at
// once, and keeps the colour of fading edge pixels from the previous frame.
// Reads and writes premultiplied colour over the whole input texture.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;   // fraction of a small alpha change accepted per frame
uniform float warm;


void main()
{
	vec4 c = hostTexel( inputTexture, uv );
	vec4 p = texture( prevTex, uv );

	float k  = clamp( amin + smoothstep( 0.1, 0.45, abs( c.a - p.a ) ), 0.0, 1.0 );
	float as = warm > 0.5 ? mix( p.a, c.a, k ) : c.a;

	vec3 straight = vec3( 0.0 );
	if( c.a > 0.02 )
		straight = c.rgb / c.a;
	else if( p.a > 1e-3 )
		straight = p.rgb / p.a;

	fragColor = vec4( straight * as, as );
}
