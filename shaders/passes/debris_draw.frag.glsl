#version 410 core
// Uses debris_common.glsl and debris_piece.glsl, which the pass puts in front.
// Debris drawing: the effect picture stretched over the output with every
// piece drawn in front of or behind it.
in vec2 uv;
out vec4 fragColor;

void main()
{
	vec2 P = vec2( uv.x * aspect, uv.y );
	DebrisLayers L = debrisLayers();
	for( int i = 0; i < 96; ++i )
		debrisPiece( i, uv, P, L );
	fragColor = debrisComposite( texture( fxTex, uv ), L );
}
