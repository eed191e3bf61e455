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

// The lowest piece of the set (24 pieces a word), taken out of it.
int takeLowest( inout uvec4 set )
{
	if( set.x != 0u )
	{
		int b = findLSB( set.x );
		set.x &= set.x - 1u;
		return b;
	}
	if( set.y != 0u )
	{
		int b = findLSB( set.y );
		set.y &= set.y - 1u;
		return 24 + b;
	}
	if( set.z != 0u )
	{
		int b = findLSB( set.z );
		set.z &= set.z - 1u;
		return 48 + b;
	}
	int b = findLSB( set.w );
	set.w &= set.w - 1u;
	return 72 + b;
}

void main()
{
	vec2 P = vec2( uv.x * aspect, uv.y );
	DebrisLayers L = debrisLayers();
	ivec2 tile  = clamp( ivec2( floor( uv * tileCount ) ), ivec2( 0 ), ivec2( tileCount ) - 1 );
	uvec4 words = uvec4( texelFetch( tileTex, tile, 0 ) );
	if( debrisLit() && any( notEqual( words, uvec4( 0u ) ) ) )
		debrisLight( L, uv );

	// One flat loop over the set bits, lowest first (nested loops cost a
	// software rasteriser a copy of the body each); the shadows, a maximum
	// in any order, in a loop of their own that only the bottom strip enters.
	uvec4 todo = uv.y < 0.08 ? words : uvec4( 0u );
	while( any( notEqual( todo, uvec4( 0u ) ) ) )
		debrisShadow( debrisView( takeLowest( todo ) ), P, L );
	todo = words;
	while( any( notEqual( todo, uvec4( 0u ) ) ) )
	{
		int piece = takeLowest( todo );
		DebrisView v = debrisView( piece );
		if( debrisInReach( v, P ) )
			debrisDraw( piece, v, uv, P, L );
	}
	fragColor = debrisComposite( texture( fxTex, uv ), L );
}
