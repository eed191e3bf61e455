#version 410 core
// Debris drawing, vertex stage: one point per tile of the output (vertex =
// tile, rows from the bottom), eight pixels wide over its tile. A tile whose
// set of pieces is empty gets its point outside the clip volume: its pixels
// keep the bare composite drawn before and never enter the piece loop. A
// point is one square to the rasteriser (two triangles would shade the 4 x 4
// pixel blocks along their shared diagonal twice). A tile cut by the
// viewport's edge puts its point at the middle of the part inside, so the
// point is not clipped; the fragments of the point outside the tile are
// discarded.
uniform sampler2D tileTex;
uniform vec2 tileCount;
uniform vec4 frameViewport;  // x, y, width, height in the host's framebuffer

flat out uvec4 pieceSet;  // the tile's set, as debris_tiles.frag.glsl wrote it
flat out ivec2 pieceTile;

const float kTilePixels = 8.0;

void main()
{
	int across   = int( tileCount.x );
	pieceTile    = ivec2( gl_VertexID % across, gl_VertexID / across );
	pieceSet     = uvec4( texelFetch( tileTex, pieceTile, 0 ) );
	vec2 lo      = vec2( pieceTile ) * kTilePixels;
	vec2 hi      = min( lo + kTilePixels, frameViewport.zw );
	vec2 middle  = 0.5 * ( lo + hi ) / frameViewport.zw;  // uv
	bool empty   = all( equal( pieceSet, uvec4( 0u ) ) );
	gl_PointSize = kTilePixels;
	gl_Position  = empty ? vec4( -2.0, -2.0, 0.0, 1.0 ) : vec4( middle * 2.0 - 1.0, 0.0, 1.0 );
}
