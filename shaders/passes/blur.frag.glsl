#version 410 core
// Separable blur of the mask field, two kernels in one pass.
// Horizontal pass (passIndex 0): both kernels read r.
// Vertical pass (passIndex 1): the soft kernel reads g, the wide kernel reads b,
// i.e. the results of the horizontal pass. r and a pass through unchanged.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;
uniform vec2 dir;         // one texel step along the blur axis
uniform float passIndex;  // 0 horizontal, 1 vertical

void main()
{
	vec4 c        = texture( src, uv );
	bool vertical = passIndex > 0.5;

	// Soft kernel: 9 taps, sigma 2 texels. Its taps at 0 and +-3 are also
	// taps of the wide kernel (the same reads, so the same values).
	float softSum = 0.0;
	float softW   = 0.0;
	vec4 minus3, plus3;
	for( int i = -4; i <= 4; ++i )
	{
		vec4 t  = i == 0 ? c : texture( src, uv + dir * float( i ) );
		float w = exp( -float( i * i ) / 8.0 );
		softSum += ( vertical ? t.g : t.r ) * w;
		softW += w;
		if( i == -3 ) minus3 = t;
		if( i == 3 ) plus3 = t;
	}

	// Wide kernel: 15 taps at a 3-texel stride, sigma 12 texels.
	float wideSum = 0.0;
	float wideW   = 0.0;
	for( int i = -7; i <= 7; ++i )
	{
		vec4 t  = i == 0 ? c : i == -1 ? minus3 : i == 1 ? plus3 : texture( src, uv + dir * float( 3 * i ) );
		float w = exp( -float( i * i ) / 32.0 );
		wideSum += ( vertical ? t.b : t.r ) * w;
		wideW += w;
	}

	fragColor = vec4( c.r, softSum / softW, wideSum / wideW, c.a );
}
