// Put in front of the debris drawing passes, after debris/common.glsl, with
// FX_DEBRIS_SHAPE defined to the material's shape kind, FX_DEBRIS_LIT to
// 1 when its pieces are lit, 0 when they glow, FX_DEBRIS_FLOOR to 1 where
// it draws floor shadows (debrisShadow()), and FX_DEBRIS_TABLE_ROWS to the
// rows of the piece table.
// One piece as the camera sees it (projection and reach), the piece table
// the piece pass makes of it once a frame, one piece drawn into the layers
// of a pixel, and the composite of those layers with the effect picture.
// For every piece that may touch its pixel a drawing pass reads it from the
// table with debrisPiece(), adds the floor shadow with debrisShadow() (on
// the bottom strip, in any order) and, in ascending index order (newer
// pieces on top), draws the piece with debrisDraw() where debrisInReach();
// before the first piece it
// calls debrisLight() (needed only where debrisLit()), at the end
// debrisComposite().
//
// Coordinates: uv 0..1 over the output; P = ( uv.x * aspect, uv.y ).

uniform sampler2D fxTex;     // the effect picture (render size)
uniform sampler2D atlasTex;  // each piece's picture, captured at birth
uniform sampler2D s0Tex;     // the new state
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform float lastDt;
uniform float aspect;
uniform float ptime;
uniform float mLife, mStretch, mExpand, mTwinkle, mAdditive, mQuant, mFlutA, mFlutW;
uniform vec4 frameViewport;  // x, y, width, height in the host's framebuffer
// One drawing program per shape kind: the branches of the other shapes are
// compiled out, so a pixel runs only its material's shape code (a software
// rasteriser runs both sides of every branch).
const int mShape = FX_DEBRIS_SHAPE;

const float kCameraDistance = 2.0;  // frame heights from the performer
const vec3 kKeyLight        = vec3( -0.4472, 0.6202, 0.6202 );
const vec2 kAtlasTiles      = vec2( 12.0, 8.0 );

// The pixel's uv, from its window position: the same whichever draw covers
// the pixel (an interpolated coordinate rounds differently on a tile's quad
// than on the full-screen quad).
vec2 debrisPixelUV()
{
	return ( gl_FragCoord.xy - frameViewport.xy ) / frameViewport.zw;
}

// Straight colour from premultiplied, or `d` where there is next to no alpha.
vec3 unpm( vec4 c, vec3 d )
{
	return c.a > 1e-3 ? c.rgb / c.a : d;
}

float satan( float y, float x )
{
	return abs( x ) + abs( y ) < 1e-20 ? 0.0 : atan( y, x );
}

struct DebrisView
{
	vec4 s0;      // position, velocity
	vec4 s1;      // life, gravity, angle, spin
	vec4 s2;      // size, seed, spawned, life scale
	vec4 s3;      // z, depth velocity, tilt, tilt speed
	float persp;  // nearer is bigger
	vec2 cp;      // projected centre (P space)
	vec2 vP;      // projected velocity
	float spd;
	float sz0;    // projected size
	float ext;    // reach: no part of the piece lies further from cp
};

DebrisView debrisView( int piece )
{
	DebrisView v;
	v.s0 = debrisState( s0Tex, piece );
	v.s1 = debrisState( s1Tex, piece );
	v.s2 = debrisState( s2Tex, piece );
	v.s3 = debrisState( s3Tex, piece );
	v.persp = kCameraDistance / max( kCameraDistance + v.s3.x, 0.35 );
	vec2 Q  = vec2( 0.5 * aspect, 0.5 );
	v.cp    = Q + ( vec2( v.s0.x * aspect, v.s0.y ) - Q ) * v.persp;
	v.vP    = vec2( v.s0.z * aspect, v.s0.w ) * v.persp;
	v.spd   = length( v.vP );
	v.sz0   = v.s2.x * v.persp;
	v.ext   = v.sz0 * ( 1.0 + mStretch * v.spd * 8.0 ) * ( 1.0 + mExpand ) * 1.7 + 0.2 * mFlutA +
	          v.spd * lastDt * 1.5;
	return v;
}

// How far into the end of its life a piece is: 0 in the first half, up to 1.
float debrisEnd( float life )
{
	return 1.0 - smoothstep( 0.0, 0.5, life );
}

// The drawn size of a piece at its age (growing gas, swelling at the end).
float debrisSize( DebrisView v )
{
	float life = v.s1.x;
	return v.sz0 * ( 1.0 + mExpand * ( 1.0 - life ) ) * ( 1.0 + 0.35 * debrisEnd( life ) );
}

// One frame of shutter, in sizes of the piece.
float debrisBlurLength( DebrisView v, float sz )
{
	return v.spd * lastDt * 0.5 / max( sz, 1e-4 );
}

// The floor contact shadow of a piece near the floor, on the bottom strip of
// the picture.
bool debrisNearFloor( DebrisView v )
{
	return v.s0.y - 0.03 < 0.2;
}
float debrisFloorShadow( DebrisView v, vec2 P )
{
	float life = v.s1.x;
	float hgt = v.s0.y - 0.03;
	vec2 sp   = vec2( P.x - v.cp.x, ( P.y - 0.03 ) * 5.0 );
	return exp( -dot( sp, sp ) / max( 2.0 * v.sz0 * v.sz0, 1e-6 ) ) * exp( -max( hgt, 0.0 ) * 12.0 ) *
	       step( 0.001, life ) * 0.5;
}

// What the pieces leave at one pixel: paint in front of and behind the
// effect (premultiplied), added light in front and behind, and the floor
// shadow; and the light the surroundings throw on the pieces, the same for
// every piece of the pixel.
struct DebrisLayers
{
	vec4 front;
	vec4 back;
	vec3 glowF;
	vec3 glowB;
	float floorShadow;
	vec3 env;         // bounce light from the surrounding effect
	vec3 floorLight;  // the effect's colour at the floor below the pixel
};

DebrisLayers debrisLayers()
{
	DebrisLayers L;
	L.front = vec4( 0.0 );
	L.back  = vec4( 0.0 );
	L.glowF = vec3( 0.0 );
	L.glowB = vec3( 0.0 );
	L.floorShadow = 0.0;
	L.env   = vec3( 0.0 );
	L.floorLight = vec3( 0.0 );
	return L;
}

// Whether the material's pieces are lit by their surroundings: glowing
// pieces (light points, sparks, gas that adds half of its light or more)
// are not, and never read debrisLight(). Compiled in: the lighting of a
// piece is code a software rasteriser would run (masked off) for every
// piece of a glowing gas.
bool debrisLit()
{
	return FX_DEBRIS_LIT != 0;
}

void debrisLight( inout DebrisLayers L, vec2 uv )
{
	vec4 envS = texture( fxTex, uv + vec2( 0.05 / aspect, 0.0 ) ) + texture( fxTex, uv - vec2( 0.05 / aspect, 0.0 ) ) +
	            texture( fxTex, uv + vec2( 0.0, 0.05 ) ) + texture( fxTex, uv - vec2( 0.0, 0.05 ) );
	L.env        = unpm( envS * 0.25, vec3( 0.0 ) ) * min( 0.25 * envS.a + 0.15, 1.0 );
	L.floorLight = unpm( texture( fxTex, vec2( uv.x, 0.04 ) ), L.env );
}

vec4 atlasAt( vec2 tile, vec2 t )
{
	return textureLod( atlasTex, ( tile + t ) / kAtlasTiles, 0.0 );
}

// The piece table: what the drawing needs of each piece, worked out once per
// frame by the piece pass (debris_reach.frag.glsl) rather than for every
// pixel the piece may touch; every row read costs each pixel of the piece
// a read, so they are packed. Texel ( piece, row ); row 0 holds the
// reach the tile list reads, rows 1 to 8 these:
//   1 view:   projected centre cp, reach (-1: not alive), drawn size
//   2 frame:  anchor of the shape (cp moved by the sideways flutter; a grid
//             cell's centre for snapped pieces), direction of travel e
//   3 turn:   shutter shortening along e, edge-on foreshortening, cos and
//             sin of the angle
//   4 fade:   end of life, mass factor of depth, end and shutter, colour
//             factor of variety and depth (negative: in front of the body),
//             and per shape: mass divisor of a growing cloud, length of a
//             streak, 1 where a digital square shows
//   5 shadow: floor shadow strength (0: none) and spread
//   6 light:  key light factor, back side, floor bounce, specular highlight
//   7 shape:  per shape (see debrisPieceRows)
//   8 bounds: the lower left and upper right corners of the bounds
//             outside which the piece leaves nothing (tighter than its
//             reach for spark streaks and digital squares); for a soft
//             cloud the centres of its second and third lobe (P space)
//   9 lobes:  for a soft cloud, the direction e its shutter shortens, the
//             share 1 - blurK it leaves along e, and its drawn size
// Rows 8 and 9 are read by the tile list.
const int kDebrisTableRows = FX_DEBRIS_TABLE_ROWS;

struct DebrisPiece
{
	int index;
	vec4 view;
	vec4 frame;
	vec4 turn;
	vec4 fade;
	vec4 shadow;
	vec4 light;
	vec4 shape;
};

// The piece's tile of the atlas.
vec2 debrisAtlasTile( float i )
{
	return vec2( mod( i, 12.0 ), floor( i / 12.0 ) );
}

// What the piece pass writes for a piece of the material of `shape`: rows 1
// to 8 of the table (rows[0] is left as it is).
void debrisPieceRows( int piece, int shape, DebrisView v, inout vec4 rows[kDebrisTableRows] )
{
	float life  = v.s1.x;
	float i     = float( piece );
	float z     = v.s3.x;
	float persp = v.persp;
	float spd   = v.spd;
	vec2 vP     = v.vP;
	float age   = ( 1.0 - life ) * mLife;
	float ph    = v.s2.y;
	float endB  = debrisEnd( life );
	float sz    = debrisSize( v );
	vec2 tile   = debrisAtlasTile( i );

	// Flutter, then one frame of shutter along the motion; a snapped piece
	// sits at the middle of its cell instead.
	float flutX = 0.0;
	if( mFlutA != 0.0 )
		flutX = mFlutA / max( mFlutW, 1e-3 ) * sin( mFlutW * age + ph ) * persp;
	float blurLen = debrisBlurLength( v, sz );
	vec2 e        = vec2( 0.0 );
	float blurK   = 0.0;
	if( spd > 1e-4 && shape != 3 && shape != 6 )
	{
		e     = vP / spd;
		blurK = 1.0 - 1.0 / ( 1.0 + blurLen );
	}
	if( shape == 3 )
		e = spd > 1e-4 ? vP / spd : vec2( 0.0, -1.0 );
	if( shape == 6 )
		e = spd > 1e-4 ? vP / spd : vec2( 0.0, 1.0 );
	vec2 anchor = v.cp + vec2( flutX, 0.0 );
	if( mQuant > 0.5 )
	{
		float q = max( sz, 0.004 );
		anchor  = ( floor( v.cp / q ) + 0.5 ) * q;
		flutX   = 0.0;
		blurK   = 0.0;
	}

	// Orientation and surface.
	float ang  = v.s1.z;
	float tilt = v.s3.z;
	if( mFlutW > 0.0 )
	{
		ang  += 0.7 * sin( mFlutW * age + 1.3 * ph );
		tilt += 0.9 * sin( 0.7 * mFlutW * age + ph );
	}
	float ct   = cos( tilt );
	float fore = max( abs( ct ), shape == 2 ? 0.38 : 0.2 );  // edge-on foreshortening
	float ca   = cos( ang );
	float sa   = sin( ang );

	// Depth: out of focus away from the body, far pieces dimmer; the end of
	// life melts the shape and fades it.
	float dof     = clamp( 0.35 * abs( z ), 0.0, 0.6 );
	float mass    = ( 1.0 - 0.85 * endB ) * ( 1.0 - 0.35 * dof ) * ( smoothstep( 0.0, 0.3, life ) / ( 1.0 + 0.3 * blurLen ) );
	float variety = 0.72 + 0.56 * fract( 3.17 * ph );
	float tone    = variety * ( z > 0.0 ? 1.0 - clamp( 0.18 * z, 0.0, 0.45 ) : 1.0 );
	float grow    = 1.0 + mExpand * ( 1.0 - life );

	// The floor contact shadow: its strength (0 where there is none) and
	// spread.
	float shadowE = 0.0;
	if( debrisNearFloor( v ) )
		shadowE = exp( -max( v.s0.y - 0.03, 0.0 ) * 12.0 ) * step( 0.001, life ) * 0.5;
	float shadowD = max( 2.0 * v.sz0 * v.sz0, 1e-6 );

	// Key light on the tilted face, light off the floor, the highlight.
	vec3 n      = normalize( vec3( ca * sin( tilt ), sa * sin( tilt ), ct ) );
	float dif   = abs( dot( n, kKeyLight ) );
	float shine = 0.8 * pow( max( dot( reflect( -kKeyLight, n ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 ), 40.0 );

	// Per shape: what does not change over the piece.
	vec4 a       = vec4( 0.0 );
	float shapeK = 0.0;
	if( shape == 0 )
		a.xy = vec2( ph, 1.7 * ph );
	else if( shape == 1 )
	{
		float nn = 3.0 + floor( fract( 0.37 * ph ) * 3.0 );
		a = vec4( ph, cos( 3.14159 / nn ), 6.28318 / nn, 3.14159 / nn );
	}
	else if( shape == 3 )
		a = vec4( 1.0 + mStretch * spd * 8.0 + blurLen, unpm( atlasAt( tile, vec2( 0.5 ) ), vec3( 0.6 ) ) );
	else if( shape == 4 )
	{
		float rot = age * ( 0.6 + 0.4 * fract( ph ) );
		a = vec4( 0.45 * vec2( cos( ph + rot ), sin( ph + rot ) ), 0.4 * vec2( cos( 1.7 * ph - rot ), sin( 1.7 * ph - rot ) ) );
		shapeK = grow * grow;
	}
	else if( shape == 5 )
	{
		float tw = 0.55 + 0.45 * sin( ptime * ( 14.0 + 10.0 * fract( ph ) ) + 5.0 * ph );
		a = vec4( 1.6 * mix( unpm( atlasAt( tile, vec2( 0.5 ) ), vec3( 1.0 ) ), vec3( 1.0 ), 0.35 ), mix( 1.0, tw, mTwinkle ) );
	}
	else if( shape == 6 )
	{
		float cool = smoothstep( 0.0, 1.0, age / max( mLife, 1e-3 ) );
		vec3 hot   = 1.8 * mix( unpm( atlasAt( tile, vec2( 0.5 ) ), vec3( 1.0, 0.7, 0.3 ) ), vec3( 1.0, 0.95, 0.8 ), 0.4 );
		a = vec4( mix( hot, vec3( 1.0, 0.35, 0.08 ), 0.6 * cool ), mix( 1.0, 0.7 + 0.3 * sin( 30.0 * ptime + 7.0 * ph ), mTwinkle ) );
		shapeK = 1.0 + mStretch * spd * 14.0 + blurLen;
	}
	else if( shape == 7 )
		a.xyz = unpm( atlasAt( tile, vec2( 0.5 ) ), vec3( 0.7 ) ) * ( 0.8 + 0.4 * h21( vec2( i, 3.0 ) ) );
	else if( shape == 8 )
		shapeK = h21( vec2( i, floor( ptime * 15.0 ) ) ) >= 0.18 ? 1.0 : 0.0;  // about 18 % blink out in every 1/15 s

	rows[1] = vec4( v.cp, life > 0.0 ? v.ext : -1.0, sz );
	rows[2] = vec4( anchor, e );
	rows[3] = vec4( blurK, fore, ca, sa );
	rows[4] = vec4( endB, mass, z < -0.05 ? -tone : tone, shapeK );
	rows[5] = vec4( shadowE, shadowD, 0.0, 0.0 );
	rows[6] = vec4( 0.34 + 0.8 * dif, ct < 0.0 ? 0.62 : 1.0, exp( -max( v.s0.y - 0.03, 0.0 ) * 10.0 ), shine );
	rows[7] = a;

	// The bounds outside which the piece leaves nothing above the drawing's
	// 0.001 cut, where its shape is much smaller than its round reach; its
	// reach's bounds otherwise. In the end of its life the blob adds at most
	// 0.35 of itself to the shape's weight: below 0.0005 beyond 2 sizes from
	// the centre.
	vec4 box = vec4( v.cp - v.ext, v.cp + v.ext );
	rows[9]  = vec4( 0.0 );
	if( shape == 6 )
	{
		// A streak: across its travel exp( -6 q.y^2 ) stays below 0.0005
		// beyond 1.127 sizes, along it the streak runs from -len to 0.3 len.
		float lo = -shapeK, hi = 0.3 * shapeK, across = 1.127;
		if( endB > 0.0 )
		{
			lo     = min( lo, -2.0 );
			hi     = max( hi, 2.0 );
			across = 2.0;
		}
		vec2 centre = v.cp + e * ( 0.5 * ( lo + hi ) * sz );
		vec2 extent = 0.5 * ( hi - lo ) * sz * abs( e ) + across * sz * abs( e.yx );
		box = vec4( centre - extent, centre + extent );
	}
	if( shape == 8 )
	{
		// A square of 0.7 sizes about its anchor; nothing of it beyond.
		float r = ( endB > 0.0 ? 2.0 : 0.7 ) * sz;
		box = vec4( anchor - r, anchor + r );
	}
	if( shape == 4 )
	{
		// Where the lobes of a soft cloud lie. The drawing turns a pixel's
		// offset from the anchor into the cloud's frame: the shutter shortens
		// it along e by the share blurK (S = 1 - blurK e e^T), the turn and
		// the size scale it. A lobe at o in that frame lies at anchor +
		// S^-1 R^T o sz, and a pixel x from it lies |S x| / sz from it there
		// (the turn keeps lengths).
		vec2 q1 = vec2( ca * a.x - sa * a.y, sa * a.x + ca * a.y ) * sz;
		vec2 q2 = vec2( ca * a.z - sa * a.w, sa * a.z + ca * a.w ) * sz;
		float g = blurK / ( 1.0 - blurK );
		box     = vec4( anchor + q1 + e * ( dot( e, q1 ) * g ), anchor + q2 + e * ( dot( e, q2 ) * g ) );
		rows[9] = vec4( e, 1.0 - blurK, sz );
	}
	rows[8] = box;
}

// The drawing passes read the table from a copy in a buffer texture, texel
// ( piece, row ) at 96 row + piece: a software rasteriser fetches a texel
// of it for each pixel of a block as one load, where it reads a uniform
// buffer one float per pixel at a time, and the piece loop reads several
// rows per piece.
uniform samplerBuffer pieceTex;

vec4 debrisTableRow( int piece, int row )
{
	return texelFetch( pieceTex, row * 96 + piece );
}

// A piece of the table, with the rows the material's drawing reads.
DebrisPiece debrisPiece( int piece )
{
	DebrisPiece p;
	p.index  = piece;
	p.view   = debrisTableRow( piece, 1 );
	p.frame  = debrisTableRow( piece, 2 );
	p.turn   = debrisTableRow( piece, 3 );
	p.fade   = debrisTableRow( piece, 4 );
	p.shadow = FX_DEBRIS_FLOOR != 0 ? debrisTableRow( piece, 5 ) : vec4( 0.0 );
	p.light  = debrisLit() && mShape != 3 ? debrisTableRow( piece, 6 ) : vec4( 0.0 );
	p.shape  = mShape != 2 && mShape != 8 ? debrisTableRow( piece, 7 ) : vec4( 0.0 );
	return p;
}

// The floor shadow of a piece on a pixel (of the bottom strip, uv.y < 0.08).
void debrisShadow( DebrisPiece p, vec2 P, inout DebrisLayers L )
{
	vec2 sp = vec2( P.x - p.view.x, ( P.y - 0.03 ) * 5.0 );
	L.floorShadow = max( L.floorShadow, exp( -dot( sp, sp ) / p.shadow.y ) * p.shadow.x );
}

// Whether a living piece may be drawn on the pixel: no part of a piece lies
// further from its centre than its reach.
bool debrisInReach( DebrisPiece p, vec2 P )
{
	return length( P - p.view.xy ) <= p.view.z;
}

// Draws a piece debrisInReach() of the pixel into the layers of the pixel.
void debrisDraw( DebrisPiece p, vec2 uv, vec2 P, inout DebrisLayers L )
{
	float sz   = p.view.w;
	float endB = p.fade.x;
	vec2 e     = p.frame.zw;

	vec2 dp = P - p.frame.xy;
	if( mShape != 3 && mShape != 6 )
		dp -= e * dot( dp, e ) * p.turn.x;

	float fore = p.turn.y;
	float ca   = p.turn.z;
	float sa   = p.turn.w;
	vec2 l     = vec2( ( ca * dp.x + sa * dp.y ) / sz, ( -sa * dp.x + ca * dp.y ) / sz );
	vec2 lf    = vec2( l.x / fore, l.y );

	float m        = 0.0;
	vec4 c         = vec4( 0.0 );
	float emissive = 0.0;
	float thick    = 0.0;  // share of the side face
	bool shown     = true;
	vec2 tile      = debrisAtlasTile( float( p.index ) );
	vec2 tuv       = clamp( lf * 0.5 + 0.5, 0.02, 0.98 );

	if( mShape == 0 )
	{
		// Irregular chunk.
		float th = satan( lf.y, lf.x );
		float rr = 0.72 + 0.14 * sin( 3.0 * th + p.shape.x ) + 0.08 * sin( 5.0 * th + p.shape.y );
		float r  = length( lf );
		m     = 1.0 - smoothstep( rr - 0.06, rr, r );
		thick = 0.35 * smoothstep( rr - 0.12 - 0.25 * ( 1.0 - fore ), rr - 0.04, r );
		c     = atlasAt( tile, tuv );
	}
	else if( mShape == 1 )
	{
		// Polished polygon with 3 to 5 sides; the cut edge catches light.
		float th = satan( lf.y, lf.x ) + p.shape.x;
		float rp = p.shape.y / cos( mod( th, p.shape.z ) - p.shape.w );
		float r  = length( lf );
		m     = 1.0 - smoothstep( 0.82 * rp - 0.03, 0.82 * rp, r );
		thick = smoothstep( 0.82 * rp - 0.1 - 0.35 * ( 1.0 - fore ), 0.82 * rp - 0.02, r );
		c     = atlasAt( tile, tuv );
		c.rgb += 0.3 * thick * c.a;
	}
	else if( mShape == 2 )
	{
		// Leaf with a midrib.
		float w = 0.42 * pow( max( 1.0 - lf.y * lf.y, 0.0 ), 0.7 );
		m     = ( 1.0 - smoothstep( w - 0.05, w, abs( lf.x ) ) ) * step( abs( lf.y ), 1.0 );
		thick = 0.25 * smoothstep( w - 0.1, w - 0.02, abs( lf.x ) );
		c     = atlasAt( tile, tuv );
		c.rgb *= 0.85 + 0.3 * smoothstep( -0.4, 0.4, lf.x );
		c.rgb += vec3( 0.12, 0.14, 0.05 ) * exp( -90.0 * lf.x * lf.x ) * c.a;
	}
	else if( mShape == 3 )
	{
		// Droplet: a clear body with a bright rim reflecting the room.
		vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
		q.x /= p.shape.x;
		float r   = length( q );
		m         = 1.0 - smoothstep( 0.85, 1.0, r );
		vec3 body = p.shape.yzw;
		vec3 nd   = vec3( 0.9 * q, sqrt( max( 1.0 - 0.81 * dot( q, q ), 0.0 ) ) );
		float fr  = pow( 1.0 - nd.z, 3.0 );
		vec3 col  = mix( 1.05 * body + 0.08, L.env + 0.6 * body + 0.25, fr ) +
		            1.6 * pow( max( dot( reflect( -kKeyLight, nd ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 ), 50.0 );
		c = vec4( col, 0.85 + 0.15 * fr );
	}
	else if( mShape == 4 )
	{
		// Soft cloud: three lobes rolling about each other.
		vec2 o1 = p.shape.xy;
		vec2 o2 = p.shape.zw;
		float r = length( l );
		m = 0.32 * ( exp( -2.2 * r * r ) + 0.7 * exp( -3.0 * dot( l - o1, l - o1 ) ) +
		             0.6 * exp( -3.5 * dot( l - o2, l - o2 ) ) );
		c = vec4( unpm( atlasAt( tile, clamp( 0.15 * l + 0.5, 0.02, 0.98 ) ), vec3( 0.5 ) ), 1.0 );
		emissive = mAdditive;
	}
	else if( mShape == 5 )
	{
		// Light point: a core with a cross flare, twinkling.
		float r = length( l );
		m = ( exp( -14.0 * r * r ) +
		      0.5 * ( exp( -22.0 * abs( l.x ) ) * exp( -1.5 * l.y * l.y ) +
		              exp( -22.0 * abs( l.y ) ) * exp( -1.5 * l.x * l.x ) ) ) *
		    p.shape.w;
		c = vec4( p.shape.xyz, 1.0 );
		emissive = 1.0;
	}
	else if( mShape == 6 )
	{
		// Spark streak, white to orange to red as it cools.
		vec2 q      = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
		float len   = p.fade.w;
		float along = clamp( q.x / len, -1.0, 0.3 );
		m = exp( -6.0 * q.y * q.y ) * smoothstep( -1.0, -0.2, along ) * ( 1.0 - smoothstep( 0.0, 0.3, q.x / len ) );
		m *= p.shape.w;
		c = vec4( p.shape.xyz, 1.0 );
		emissive = 1.0;
	}
	else if( mShape == 7 )
	{
		// Grain.
		m = 1.0 - smoothstep( 0.7, 1.0, length( l ) );
		c = vec4( p.shape.xyz, 1.0 );
	}
	else
	{
		// Digital square, blinking.
		shown = p.fade.w > 0.5;
		vec2 lq    = dp / sz;
		float box  = max( abs( lq.x ), abs( lq.y ) );
		m     = step( box, 0.7 );
		thick = 0.4 * step( 0.55, box );
		c     = atlasAt( tile, clamp( 0.5 * lq + 0.5, 0.02, 0.98 ) );
	}

	// Lighting of painted pieces: key light on the tilted face, room bounce,
	// light off the floor.
	if( debrisLit() && mShape != 3 )  // that is, emissive < 0.5, but not droplets
	{
		vec3 alb         = unpm( c, vec3( 0.5 ) );
		vec3 floorBounce = L.floorLight * 0.25 * p.light.z;
		vec3 col = alb * p.light.x * p.light.y + 0.45 * L.env * alb + floorBounce * alb;
		col = mix( col, 0.55 * col, thick );
		if( mShape == 1 || mShape == 3 || mShape == 8 )
			col += p.light.w;
		c = vec4( min( col, 1.0 ) * c.a, c.a );
	}

	if( mShape == 4 )
		m /= p.fade.w;  // the same mass over a bigger area
	if( mShape == 5 )
		m += 0.18 / ( 1.0 + 10.0 * dot( l, l ) );  // halo

	// End of life: the shape melts into a fading blob; depth, end and
	// shutter thin it out.
	float blob = 0.85 * exp( -1.6 * dot( lf, lf ) );
	m = mix( m, min( m, blob ) + 0.35 * blob, endB ) * p.fade.y;
	c.rgb *= abs( p.fade.z );

	if( shown && m > 0.001 )
	{
		bool isFront = p.fade.z < 0.0;  // flying at the camera, in front of the body
		if( emissive > 0.0 )
		{
			vec3 gcol = c.rgb * m * emissive;
			if( isFront )
				L.glowF += gcol;
			else
				L.glowB += gcol;
			c *= 1.0 - emissive;
		}
		c *= m;
		if( isFront )
			L.front = c + L.front * ( 1.0 - c.a );
		else
			L.back = c + L.back * ( 1.0 - c.a );
	}
}

// The pieces behind the effect show where it is not opaque; the glows add
// light with an alpha of their strongest channel.
vec4 debrisComposite( vec4 f, DebrisLayers L )
{
	vec4 gB      = vec4( L.glowB, clamp( max( L.glowB.r, max( L.glowB.g, L.glowB.b ) ), 0.0, 1.0 ) );
	vec4 gF      = vec4( L.glowF, clamp( max( L.glowF.r, max( L.glowF.g, L.glowF.b ) ), 0.0, 1.0 ) );
	vec4 behind  = L.back + gB * ( 1.0 - L.back.a );
	behind       = behind + vec4( 0.0, 0.0, 0.0, L.floorShadow ) * ( 1.0 - behind.a );
	vec4 res     = f + behind * ( 1.0 - f.a );
	vec4 infront = L.front + gF * ( 1.0 - L.front.a );
	vec4 o       = infront + res * ( 1.0 - infront.a );
	if( any( isnan( o ) ) || any( isinf( o ) ) )
		o = vec4( 0.0 );
	float a = clamp( o.a, 0.0, 1.0 );
	return vec4( clamp( o.rgb, 0.0, a ), a );
}
