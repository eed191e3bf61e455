// Put in front of the passes that read the host's picture (after their
// #version line). Host pictures may be float textures: anything that is not
// a number, lies outside 0..1 or is not valid premultiplied colour must not
// reach the feedback fields (where it would stay) or the stabilised copy.
vec4 hostTexel( sampler2D picture, vec2 p )
{
	vec4 c = texture( picture, p );
	if( any( isnan( c ) ) || any( isinf( c ) ) )
		return vec4( 0.0 );
	c = clamp( c, 0.0, 1.0 );
	return vec4( min( c.rgb, vec3( c.a ) ), c.a );
}
