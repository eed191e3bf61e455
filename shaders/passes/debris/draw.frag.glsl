#version 410 core
// Uses debris/common.glsl and debris/piece.glsl, which the pass puts in front.
// Debris drawing over the tiles that pieces can touch (debris_draw.vert.glsl
// puts a point on each): the effect picture stretched over the output with
// every piece of the tile's set drawn in front of or behind it. The tile
// list (debris_tiles.frag.glsl) names the pieces that can touch the tile;
// visiting them in index order draws exactly what a loop over all 96 pieces
// draws. Only the tiles of the bottom rows, which may hold pixels of the
// floor strip, are drawn by the program with the floor shadows
// (FX_DEBRIS_FLOOR 1): a software rasteriser would compute a shadow for
// every piece of every pixel, masked off above the strip.
flat in uvec4 pieceSet;  // never empty: empty tiles are not drawn
flat in ivec2 pieceTile;
out vec4 fragColor;

void main()
{
	// Where a tile's point reaches beyond the tile (of 8 x 8 pixels) or the
	// viewport, at the viewport's edge.
	vec2 pixel = gl_FragCoord.xy - frameViewport.xy;
	bool outside = any( notEqual( ivec2( floor( pixel / 8.0 ) ), pieceTile ) ) ||
	               any( greaterThan( pixel, frameViewport.zw ) );
	if( outside )
		discard;
	vec2 uv = debrisPixelUV();
	vec2 P  = vec2( uv.x * aspect, uv.y );
	DebrisLayers L = debrisLayers();
	if( debrisLit() )
		debrisLight( L, uv );

	// One flat loop over the set bits, lowest first: a software rasteriser
	// runs the body of a loop once more with every pixel masked off when the
	// loop is left at its top, so the loop is left at its bottom and the
	// floor shadows (a maximum, in any order) share its body. Nested loops
	// would cost such a rasteriser a copy of the body each.
#if FX_DEBRIS_FLOOR
	bool floorStrip = uv.y < 0.08;
#endif
	uvec4 todo = pieceSet;
	do
	{
		DebrisPiece p = debrisPiece( debrisTakeLowest( todo ) );
#if FX_DEBRIS_FLOOR
		if( floorStrip )
			debrisShadow( p, P, L );
#endif
		if( debrisInReach( p, P ) )
			debrisDraw( p, uv, P, L );
	} while( any( notEqual( todo, uvec4( 0u ) ) ) );
	fragColor = debrisComposite( texture( fxTex, uv ), L );
}
