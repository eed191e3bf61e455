#version 410 core
// Input stabiliser: smooths small alpha changes over time, takes large ones at
// once, and keeps the colour of fading edge pixels from the previous frame.
// Reads and writes premultiplied colour over the whole input texture.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;   // fraction of a small alpha change accepted per frame
uniform float warm;

// Host pictures may be float textures: anything that is not a number, lies
// outside 0..1 or is not valid premultiplied colour must not reach the
// feedback fields (where it would stay) or the stabilised copy.
vec4 hostTexel( vec2 p )
{
	vec4 c = texture( inputTexture, p );
	if( any( isnan( c ) ) || any( isinf( c ) ) )
		return vec4( 0.0 );
	c = clamp( c, 0.0, 1.0 );
	return vec4( min( c.rgb, vec3( c.a ) ), c.a );
}

void main()
{
	vec4 c = hostTexel( uv );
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
