#version 410 core
// Where the main program's full-resolution mask (maskAt) can pass 0.5, per
// block of a field row: 1 when some input texel that a filtered read inside
// the block can give weight to (plus one texel of slack around it) could
// lift the mask above 0.5, else 0. Conservative: it may mark a block that
// never passes, never the other way round, so a trace that skips unmarked
// blocks finds what the full trace finds.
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
bool mayPass( vec4 c, int mode )
{
	if( mode == 1 )
		return !( dot( c.rgb, kLumaWeights ) <= lumaKey * c.a - 0.01 );
	return !( c.a <= 0.49 );
}

void main()
{
	int mode = int( maskMode + 0.5 );
	if( mode == 2 )
	{
		fragColor = vec4( 1.0 );
		return;
	}
	// The block's part of the picture, in input texels; a filtered read
	// touches the texels whose centres lie within one texel of it.
	ivec2 size   = textureSize( inputTexture, 0 );
	vec2 texSize = vec2( size );
	vec2 picture = texSize * maxUV;
	vec2 cell    = floor( gl_FragCoord.xy );
	vec2 lo      = cell / blocks * picture;
	vec2 hi      = ( cell + 1.0 ) / blocks * picture;
	ivec2 first  = ivec2( floor( lo - 0.5 ) ) - 1;
	ivec2 last   = ivec2( floor( hi - 0.5 ) ) + 2;
	float found  = 0.0;

	// The texels inside the texture.
	ivec2 inLo = clamp( first, ivec2( 0 ), size - 1 );
	ivec2 inHi = clamp( last, ivec2( 0 ), size - 1 );
	for( int y = inLo.y; y <= inHi.y; ++y )
	{
		for( int x = inLo.x; x <= inHi.x; ++x )
		{
			if( mayPass( texelFetch( inputTexture, ivec2( x, y ), 0 ), mode ) ) found = 1.0;
		}
	}

	// Blocks on the picture's edge also reach texels outside the texture.
	// What a filtered read makes of those depends on the texture's wrap mode,
	// so they are read filtered at their centres, as maskAt would see them:
	// first the rows below and above the texture (whole width), then the
	// columns left and right of it (rows inside). Each list is walked by one
	// index so that inner blocks, whose lists are empty, skip it.
	int width     = last.x - first.x + 1;
	int rowsBelow = max( 0, -first.y );
	int rowsOut   = rowsBelow + max( 0, last.y - size.y + 1 );
	for( int i = 0; i < rowsOut * width; ++i )
	{
		int r   = i / width;
		ivec2 t = ivec2( first.x + i - r * width, r < rowsBelow ? first.y + r : size.y + r - rowsBelow );
		if( mayPass( texture( inputTexture, ( vec2( t ) + 0.5 ) / texSize ), mode ) ) found = 1.0;
	}
	int height     = inHi.y - inLo.y + 1;
	int colsLeft   = max( 0, -first.x );
	int colsOut    = colsLeft + max( 0, last.x - size.x + 1 );
	for( int i = 0; i < colsOut * height; ++i )
	{
		int c   = i / height;
		ivec2 t = ivec2( c < colsLeft ? first.x + c : size.x + c - colsLeft, inLo.y + i - c * height );
		if( mayPass( texture( inputTexture, ( vec2( t ) + 0.5 ) / texSize ), mode ) ) found = 1.0;
	}
	fragColor = vec4( found );
}
