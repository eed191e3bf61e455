#version 410 core
// Uses debris_common.glsl and debris_piece.glsl, which the pass puts in front.
// Debris drawing: the effect picture stretched over the output with every
// piece that can touch the pixel drawn in front of or behind it. The tile
// list (debris_tiles.frag.glsl) names those pieces; visiting them in index
// order draws exactly what a loop over all 96 pieces draws.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D tileTex;
uniform vec2 tileCount;

void main()
{
	vec2 P = vec2( uv.x * aspect, uv.y );
	DebrisLayers L = debrisLayers();
	ivec2 tile  = clamp( ivec2( floor( uv * tileCount ) ), ivec2( 0 ), ivec2( tileCount ) - 1 );
	uvec4 words = uvec4( texelFetch( tileTex, tile, 0 ) );
	for( int w = 0; w < 4; ++w )
	{
		uint bits = words[w];
		while( bits != 0u )
		{
			int b = findLSB( bits );
			bits &= bits - 1u;
			debrisPiece( 24 * w + b, uv, P, L );
		}
	}
	fragColor = debrisComposite( texture( fxTex, uv ), L );
}
