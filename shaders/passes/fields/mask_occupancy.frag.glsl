#version 410 core
// Where the main program's full-resolution mask (maskAt) can pass 0.5, per
// block of a field row: 1 when some input texel that a filtered read inside
// the block can give weight to (plus one texel of slack around it) could
// lift the mask above 0.5, else 0. Conservative: it may mark a block that
// never passes, never the other way round, so a trace that skips unmarked
// blocks finds what the full trace finds. Each texel holds four blocks of
// its row in r, g, b, a (blocks 4x to 4x + 3): neighbouring blocks share
// their slack texels, which are then read once.
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform float maskMode;   // 0 alpha, 1 luma key, 2 whole frame
uniform float lumaKey;
uniform vec2 blocks;      // the block grid: columns, rows (the field's rows)

const vec3 kLumaWeights = vec3( 0.299, 0.587, 0.114 );

// A filtered read is a weighted mean of texels. Its alpha can pass 0.5 only
// if some texel's alpha does; its straight luma (premultiplied luma over
// alpha) can pass the key only if some texel's premultiplied luma passes
// key x alpha. The margins cover rounding; anything not a number counts.
// Four texels at a time, as gathered: one gather of alpha in alpha mode,
// one per channel in luma mode.
bool mayPass( vec2 corner, int mode )
{
	vec4 a = textureGather( inputTexture, corner, 3 );
	if( mode == 1 )
	{
		vec4 luma = textureGather( inputTexture, corner, 0 ) * kLumaWeights.r
		          + textureGather( inputTexture, corner, 1 ) * kLumaWeights.g
		          + textureGather( inputTexture, corner, 2 ) * kLumaWeights.b;
		return any( not( lessThanEqual( luma, lumaKey * a - 0.01 ) ) );
	}
	return any( not( lessThanEqual( a, vec4( 0.49 ) ) ) );
}

void main()
{
	int mode = int( maskMode + 0.5 );
	if( mode == 2 )
	{
		fragColor = vec4( 1.0 );
		return;
	}
	// Each block's part of the picture, in input texels; a filtered read
	// touches the texels whose centres lie within one texel of it. Blocks
	// past the row's end get an empty range.
	vec2 texSize = vec2( textureSize( inputTexture, 0 ) );
	vec2 picture = texSize * maxUV;
	vec2 cell    = floor( gl_FragCoord.xy );
	vec4 column  = 4.0 * cell.x + vec4( 0.0, 1.0, 2.0, 3.0 );
	ivec4 firstX = ivec4( floor( column / blocks.x * picture.x - 0.5 ) ) - 1;
	ivec4 lastX  = ivec4( floor( ( column + 1.0 ) / blocks.x * picture.x - 0.5 ) ) + 2;
	lastX        = ivec4( mix( vec4( firstX - 1 ), vec4( lastX ), lessThan( column, vec4( blocks.x ) ) ) );
	int firstY   = int( floor( cell.y / blocks.y * picture.y - 0.5 ) ) - 1;
	int lastY    = int( floor( ( cell.y + 1.0 ) / blocks.y * picture.y - 0.5 ) ) + 2;
	int endX     = max( max( lastX.x, lastX.y ), max( lastX.z, lastX.w ) );

	// The texels in 2 x 2 groups from the first block's first texel on; a
	// group counts for every block whose range it touches, which may add a
	// texel just outside a range and only makes the answer more cautious.
	// A gather applies the texture's wrap mode to texels outside it, as a
	// filtered read near the picture's edge does.
	vec4 found = vec4( 0.0 );
	for( int y = firstY; y <= lastY; y += 2 )
	{
		for( int x = firstX.x; x <= endX; x += 2 )
		{
			if( mayPass( ( vec2( x, y ) + 1.0 ) / texSize, mode ) )
			{
				found = max( found, vec4( greaterThanEqual( ivec4( x + 1 ), firstX ) )
				                  * vec4( lessThanEqual( ivec4( x ), lastX ) ) );
			}
		}
	}
	fragColor = found;
}
