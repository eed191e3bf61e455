#version 410 core
// The main programs' vertex stage (and that of the effect-memory programs,
// which leave fxRegion at 0). The main pass may be drawn in regions, each by
// a program of its own: 1 the box that fxRegionBox holds, 2 the rest of the
// draw area as four rectangles, one per instance. A region's corners snap to
// whole pixels of the draw area, and both programs compute them from the same
// texel with the same arithmetic, so the regions meet without a gap or an
// overlap. The fragment stage takes its coordinate from the window position,
// so it does not matter which rectangle draws a pixel.
uniform vec2 maxUV;
uniform int fxRegion;            // 0 the quad as given; 1 the box; 2 the rest
uniform sampler2D fxRegionBox;   // texel 0: the box's lower and upper corners, draw-area uv
uniform vec2 fxRegionGrow;       // added around the box on every side, in uv
uniform vec4 fxDrawArea;         // x, y, width, height, window pixels
uniform vec4 fxRegionViewport;   // the viewport of this draw
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 i_uv;

void main()
{
	i_uv = vUV * maxUV;
	vec4 box = texelFetch( fxRegionBox, ivec2( 0 ), 0 );
	vec2 size = fxDrawArea.zw;
	vec2 lo   = floor( clamp( box.xy - fxRegionGrow, 0.0, 1.0 ) * size );
	vec2 hi   = max( ceil( clamp( box.zw + fxRegionGrow, 0.0, 1.0 ) * size ), lo );
	// Rectangle a .. b in draw-area pixels: the box, or part gl_InstanceID of
	// the rest (below it, above it, left of it, right of it).
	vec2 a = lo, b = hi;
	if( fxRegion == 2 )
	{
		int part = gl_InstanceID;
		a = part == 0 ? vec2( 0.0 ) : part == 1 ? vec2( 0.0, hi.y ) : part == 2 ? vec2( 0.0, lo.y ) : vec2( hi.x, lo.y );
		b = part == 0 ? vec2( size.x, lo.y ) : part == 1 ? size : part == 2 ? vec2( lo.x, hi.y ) : vec2( size.x, hi.y );
	}
	// The quad's vertices sit at -1 and 1: each picks its corner.
	vec2 corner = mix( a, b, step( 0.0, vPosition.xy ) );
	vec4 region = vec4( ( fxDrawArea.xy + corner - fxRegionViewport.xy ) / fxRegionViewport.zw * 2.0 - 1.0, 0.0, 1.0 );
	gl_Position = fxRegion == 0 ? vPosition : region;
}
