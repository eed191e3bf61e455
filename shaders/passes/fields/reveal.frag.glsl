#version 410 core
// Reveal history at input resolution: r = history, g = raw change of this frame.
// A pixel counts as changed when its luma (of the premultiplied colour) or its
// alpha moved by at least thr; about half of a 3 x 3 neighbourhood must change.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;

const vec3 kLumaWeights = vec3( 0.299, 0.587, 0.114 );

float rawAt( vec2 q )
{
	vec4 c  = texture( curTex, q );
	vec4 p  = texture( prevTex, q );
	float d = max( abs( dot( c.rgb, kLumaWeights ) - dot( p.rgb, kLumaWeights ) ), 0.8 * abs( c.a - p.a ) );
	return step( thr, d );
}

float histAt( vec2 q )
{
	return texture( histTex, q ).r;
}

void main()
{
	float n = 0.0;
	for( int j = -1; j <= 1; ++j )
		for( int i = -1; i <= 1; ++i )
			n += rawAt( uv + vec2( i, j ) * texel );

	float raw = smoothstep( 2.5, 5.0, n ) * warm;

	float hb = 0.5 * histAt( uv ) +
	           0.125 * ( histAt( uv + vec2( 2.0 * texel.x, 0.0 ) ) + histAt( uv - vec2( 2.0 * texel.x, 0.0 ) ) +
	                     histAt( uv + vec2( 0.0, 2.0 * texel.y ) ) + histAt( uv - vec2( 0.0, 2.0 * texel.y ) ) );

	float h   = max( raw, hb * decay );
	fragColor = vec4( h, raw, 0.0, 1.0 );
}
