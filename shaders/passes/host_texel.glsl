// Put in front of the passes that read the host's picture (after their
// #version line). Host pictures may be float textures: anything that is not
// a number, lies outside 0..1 or is not valid premultiplied colour must not
// reach the feedback fields (where it would stay) or the stabilised copy.
vec4 hostSafe( vec4 c )
{
	if( any( isnan( c ) ) || any( isinf( c ) ) )
		return vec4( 0.0 );
	c = clamp( c, 0.0, 1.0 );
	return vec4( min( c.rgb, vec3( c.a ) ), c.a );
}

// A filtered read at p.
vec4 hostTexel( sampler2D picture, vec2 p )
{
	return hostSafe( texture( picture, p ) );
}

// Texel p itself, for a pass whose target has the picture's size: an
// unfiltered fetch costs far less than a filtered read at the texel's centre
// and gives the same value. Clamped to the texture as it really is, so a
// host that states a wrong size gets its edge texels, never a read outside.
vec4 hostTexelAt( sampler2D picture, ivec2 p )
{
	return hostSafe( texelFetch( picture, clamp( p, ivec2( 0 ), textureSize( picture, 0 ) - 1 ), 0 ) );
}
