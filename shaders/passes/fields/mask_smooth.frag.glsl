#version 410 core
// Temporal smoothing of the mask field, per channel: small changes are blended
// in with weight amin, large changes pass at once. The soft mask (g) also
// goes alone to a two-channel target, for the physics pass's neighbour taps.
in vec2 uv;
layout( location = 0 ) out vec4 fragColor;
layout( location = 1 ) out vec4 softOut;

uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main()
{
	vec4 c = texture( curTex, uv );
	vec4 p = texture( prevTex, uv );
	vec4 a = clamp( amin + smoothstep( 0.06, 0.35, abs( c - p ) ), 0.0, 1.0 );
	fragColor = warm > 0.5 ? mix( p, c, a ) : c;
	softOut   = vec4( fragColor.g, 0.0, 0.0, 0.0 );
}
