#version 410 core
// Debris drawing, vertex stage: the full-screen quad drawn once per tile of
// the output (instance = tile, rows from the bottom), shrunk onto its tile.
// A tile whose set of pieces is empty gets its quad outside the clip
// volume: its pixels keep the bare composite drawn before and never enter
// the piece loop. Neighbouring tiles compute their shared corners from the
// same whole numbers, so the quads meet without gaps or overlaps.
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;

uniform sampler2D tileTex;
uniform vec2 tileCount;

flat out uvec4 pieceSet;  // the tile's set, as debris_tiles.frag.glsl wrote it

void main()
{
	int across = int( tileCount.x );
	ivec2 tile = ivec2( gl_InstanceID % across, gl_InstanceID / across );
	pieceSet   = uvec4( texelFetch( tileTex, tile, 0 ) );
	vec2 corner = ( vec2( tile ) + vUV ) / tileCount;  // uv of the quad's corner
	bool empty  = all( equal( pieceSet, uvec4( 0u ) ) );
	gl_Position = empty ? vec4( -2.0, -2.0, 0.0, 1.0 ) : vec4( corner * 2.0 - 1.0, 0.0, 1.0 );
}
