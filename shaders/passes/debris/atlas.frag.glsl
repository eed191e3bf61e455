#version 410 core
// Uses debrisState() from debris/common.glsl, which the pass puts in front.
// Debris atlas: 12 x 8 tiles of 32 x 32 texels, one per piece (row-major from
// the bottom left). A piece born this frame gets the square of the effect
// picture around its birth point (half side = its size, true aspect); every
// other tile keeps its picture.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;
uniform sampler2D prevAtlas;
uniform sampler2D s0Tex;  // the state just written
uniform sampler2D s2Tex;
uniform float aspect;

const vec2 kTiles = vec2( 12.0, 8.0 );

void main()
{
	vec2 t    = min( floor( uv * kTiles ), kTiles - 1.0 );
	int piece = int( t.y * kTiles.x + t.x );
	vec4 S2   = debrisState( s2Tex, piece );
	if( S2.z < 0.5 )
	{
		fragColor = texelFetch( prevAtlas, ivec2( gl_FragCoord.xy ), 0 );
		return;
	}
	vec2 loc  = fract( uv * kTiles ) * 2.0 - 1.0;
	vec2 birth = debrisState( s0Tex, piece ).xy;
	fragColor = texture( fxTex, birth + loc * S2.x * vec2( 1.0 / aspect, 1.0 ) );
}
