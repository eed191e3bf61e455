#version 410 core
// Uses debris/common.glsl and debris/piece.glsl, which the pass puts in front.
// Debris drawing where no piece reaches: the composite of the effect picture
// with empty layers, over the whole viewport; the tiles with pieces are
// drawn over it by debris_draw.frag.glsl.
out vec4 fragColor;

void main()
{
	fragColor = debrisComposite( texture( fxTex, debrisPixelUV() ), debrisLayers() );
}
