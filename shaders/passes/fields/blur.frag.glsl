#version 410 core
// Separable blur of the mask field, two kernels in one pass.
// Horizontal pass (passIndex 0): both kernels blur the mask coverage (r).
// Vertical pass (passIndex 1): the soft kernel blurs g, the wide kernel b,
// i.e. the results of the horizontal pass. r and a pass through unchanged.
// The taps read `taps`, a two-channel texture with the same values as the
// channels they blur (horizontal: r in its r; vertical: g, b in its r, g):
// a filtered read of two channels costs a software renderer about half of
// one of four, and gives the same value. The horizontal pass also writes its
// two results to such a texture for the vertical pass.
in vec2 uv;
layout( location = 0 ) out vec4 fragColor;
layout( location = 1 ) out vec4 tapOut;

uniform sampler2D src;    // the field being blurred, for the pixel's own texel
uniform sampler2D taps;   // the blurred channels alone
uniform vec2 dir;         // one texel step along the blur axis
uniform float passIndex;  // 0 horizontal, 1 vertical

void main()
{
	vec4 c        = texture( src, uv );
	bool vertical = passIndex > 0.5;
	// The centre tap in the layout of `taps`: soft source, wide source.
	vec2 centre   = vertical ? c.gb : c.rr;

	// Soft kernel: 9 taps, sigma 2 texels. Its taps at 0 and +-3 are also
	// taps of the wide kernel (the same reads, so the same values).
	float softSum = 0.0;
	float softW   = 0.0;
	vec2 minus3, plus3;
	for( int i = -4; i <= 4; ++i )
	{
		vec2 t  = i == 0 ? centre : texture( taps, uv + dir * float( i ) ).rg;
		float w = exp( -float( i * i ) / 8.0 );
		softSum += t.r * w;
		softW += w;
		if( i == -3 ) minus3 = t;
		if( i == 3 ) plus3 = t;
	}

	// Wide kernel: 15 taps at a 3-texel stride, sigma 12 texels.
	float wideSum = 0.0;
	float wideW   = 0.0;
	for( int i = -7; i <= 7; ++i )
	{
		vec2 t  = i == 0 ? centre : i == -1 ? minus3 : i == 1 ? plus3 : texture( taps, uv + dir * float( 3 * i ) ).rg;
		float w = exp( -float( i * i ) / 32.0 );
		wideSum += ( vertical ? t.g : t.r ) * w;
		wideW += w;
	}

	fragColor = vec4( c.r, softSum / softW, wideSum / wideW, c.a );
	tapOut    = vec4( fragColor.gb, 0.0, 0.0 );
}
