#version 410 core
// The main programs' vertex stage (and that of the effect-memory programs,
// which leave fxTileMask at 0). With fxTileMask 0 it draws the quad as
// given. Otherwise the main pass is drawn in tiles of fxTileSize pixels of
// the draw area (the draw's viewport), each by the program that leaves out
// the most of what cannot show in it: a tile is kept where bit c of
// fxTileMask is set for its class c in fxTileClasses (MainTiles) and put
// outside the clip volume otherwise. With fxTileEdges 0, one point per
// whole tile (vertex = tile, rows from the bottom): a point is one square
// to the rasteriser, where two triangles would shade the 4 x 4 pixel blocks
// along their shared diagonal twice. With fxTileEdges 1, the tiles that the
// area's right or top edge cuts, as two triangles each (six vertices a
// tile, the right column from the bottom, then the top row from the left):
// they cover exactly the part inside. The fragment stage takes its
// coordinate from the window position, so it does not matter which draw
// covers a pixel.
uniform vec2 maxUV;
uniform int fxTileMask;
uniform int fxTileEdges;
uniform sampler2D fxTileClasses;  // class / 255 per tile
uniform float fxTileSize;
uniform vec4 fxDrawArea;          // x, y, width, height, window pixels
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 i_uv;

void main()
{
	i_uv = vUV * maxUV;
	gl_Position  = vPosition;
	gl_PointSize = fxTileSize;
	if( fxTileMask == 0 )
		return;
	ivec2 count = textureSize( fxTileClasses, 0 );
	vec2 size   = fxDrawArea.zw;
	bool cutX   = float( count.x ) * fxTileSize > size.x;
	bool cutY   = float( count.y ) * fxTileSize > size.y;
	ivec2 tile;
	int corner = 0;
	if( fxTileEdges == 0 )
	{
		tile = ivec2( gl_VertexID % count.x, gl_VertexID / count.x );
	}
	else
	{
		int edge = gl_VertexID / 6;
		corner   = gl_VertexID % 6;
		int column = cutX ? count.y : 0;  // tiles of the right column
		tile = edge < column ? ivec2( count.x - 1, edge ) : ivec2( edge - column, count.y - 1 );
	}
	vec2 lo    = vec2( tile ) * fxTileSize;
	vec2 hi    = min( lo + fxTileSize, size );
	bool whole = all( equal( hi - lo, vec2( fxTileSize ) ) );
	int cls    = int( texelFetch( fxTileClasses, tile, 0 ).r * 255.0 + 0.5 );
	bool mine  = cls >= 0 && cls < 31 && ( ( fxTileMask >> cls ) & 1 ) != 0 && whole == ( fxTileEdges == 0 );
	// Corners of the two triangles: lower left, lower right, upper right;
	// lower left, upper right, upper left.
	vec2 at = fxTileEdges == 0 ? 0.5 * ( lo + hi )
	        : vec2( corner == 1 || corner == 2 || corner == 4 ? hi.x : lo.x,
	                corner == 2 || corner == 4 || corner == 5 ? hi.y : lo.y );
	gl_Position = mine ? vec4( at / size * 2.0 - 1.0, 0.0, 1.0 ) : vec4( -2.0, -2.0, 0.0, 1.0 );
}
