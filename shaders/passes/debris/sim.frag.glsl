#version 410 core
// Uses h21() and debrisState() from debris/common.glsl, which the pass puts in front.
// Debris simulation: advances all 96 pieces by one field time step. The same
// program runs four times a frame, once per state stage; every run evaluates
// the whole update and writes the four values of its `stage`.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;      // this frame's effect picture
uniform sampler2D s0Tex;      // current state
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform sampler2D physTex;    // rg body velocity
uniform sampler2D fieldTex;   // mask field: r mask, g soft blur, b wide blur
uniform sampler2D motionTex;  // r motion history
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float stage;
uniform float aspect;
uniform float useMotion;
uniform float mG, mTau, mInherit, mPop, mSpin, mLife, mSizeMin, mSizeMax, mSpawn, mDrip;
uniform float mTurb, mSizeBy, mRest, mFric, mCollide, mFloor;

float wideMask( vec2 p )
{
	return texture( fieldTex, p ).b;
}

// Central difference of the wide mask; it points into the body.
vec2 wideGradient( vec2 p )
{
	const float e = 0.004;
	return vec2( wideMask( p + vec2( e, 0.0 ) ) - wideMask( p - vec2( e, 0.0 ) ),
	             wideMask( p + vec2( 0.0, e ) ) - wideMask( p - vec2( 0.0, e ) ) );
}

void main()
{
	int piece = int( gl_FragCoord.x );
	float i   = float( piece );
	vec4 S0   = debrisState( s0Tex, piece );
	vec4 S1   = debrisState( s1Tex, piece );
	vec4 S2   = debrisState( s2Tex, piece );
	vec4 S3   = debrisState( s3Tex, piece );

	vec2 pos    = S0.xy;
	vec2 vel    = S0.zw;
	float life  = S1.x;
	float grav  = S1.y;
	float ang   = S1.z;
	float spin  = S1.w;
	float size  = S2.x;
	float sd    = S2.y;
	float lifeS = S2.w > 0.1 ? S2.w : 1.0;
	float z     = S3.x;
	float vz    = S3.y;
	float tilt  = S3.z;
	float tspd  = S3.w;
	float spawned = 0.0;

	if( life > 0.0 )
	{
		// Drag and gravity, integrated exactly: any split of a time step into
		// smaller steps ends in the same place. Bigger pieces fall faster.
		float sizeMid = 0.5 * ( mSizeMin + mSizeMax );
		float tau     = mTau * clamp( size / max( sizeMid, 1e-4 ), 0.35, 2.8 );
		float k       = exp( -dt / tau );
		vec2 gv       = vec2( 0.0, -grav * tau );  // terminal velocity
		vec2 u        = vel;
		vel = gv + ( u - gv ) * k;

		// Turbulence kicks the velocity, not this frame's position.
		vel += vec2( h21( vec2( i, seed ) ) - 0.5, h21( vec2( seed, i + 5.0 ) ) - 0.5 ) * mTurb *
		       vec2( 1.0 / aspect, 1.0 ) * sqrt( dt ) * 4.0;
		pos += gv * dt + ( u - gv ) * tau * ( 1.0 - k );

		float age = ( 1.0 - life ) * mLife;

		// The moving body, for pieces at its depth that have left it.
		if( mCollide > 0.0 && age > 0.08 && abs( z ) < 0.28 )
		{
			vec4 Fc = texture( fieldTex, pos );
			if( Fc.r > 0.5 )
			{
				vec2 gn   = wideGradient( pos );
				vec2 gP   = vec2( gn.x / aspect, gn.y );
				float gpl = length( gP );
				if( gpl > 1e-6 )
				{
					vec2 n  = -gP / gpl;  // outward
					vec2 vP = vec2( vel.x * aspect, vel.y );
					vec2 bP = texture( physTex, pos ).rg * 1.6;
					bP.x *= aspect;
					vec2 vr  = vP - bP;
					float vn = dot( vr, n );
					if( vn < 0.0 )
					{
						vec2 vt  = vr - vn * n;
						float r  = mRest * mCollide;
						float fr = mFric * mCollide;
						vr = -r * vn * n + vt * ( 1.0 - fr );
						spin += ( vt.x * n.y - vt.y * n.x ) * 40.0 * fr;  // grazing hits tumble
						tspd += abs( vn ) * 6.0 * fr;
						vP  = bP + vr;
						vel = vec2( vP.x / aspect, vP.y );
					}
					float pen = max( ( Fc.g - 0.5 ) * 0.03, 0.0 ) + 0.004;
					pos += vec2( n.x / aspect, n.y ) * pen * mCollide;
				}
			}
		}

		// Floor: bounce, settle, slide to a stop and lie down flat.
		if( mFloor > 0.5 && mCollide > 0.0 && grav > 0.05 )
		{
			float fy = 0.03 + 0.5 * size;
			if( pos.y < fy )
			{
				pos.y = fy;
				if( vel.y < 0.0 )
				{
					vel.y = -vel.y * mRest;
					if( vel.y < 0.06 )
						vel.y = 0.0;
					vel.x *= 1.0 - 0.7 * mFric;
					spin *= 0.4;
					tspd *= 0.3;
				}
				vel.x *= exp( -dt * 6.0 * mFric );
				tilt = mix( tilt, floor( tilt / 3.14159 + 0.5 ) * 3.14159, 0.25 );
			}
		}

		// Walls.
		if( mCollide > 0.0 )
		{
			if( pos.x < 0.0 && vel.x < 0.0 )
			{
				pos.x = 0.0;
				vel.x = -vel.x * mRest;
			}
			if( pos.x > 1.0 && vel.x > 0.0 )
			{
				pos.x = 1.0;
				vel.x = -vel.x * mRest;
			}
		}

		vz *= k;
		z = clamp( z + vz * dt, -1.1, 3.0 );

		ang  += spin * dt;
		spin *= exp( -dt / 1.5 );
		tilt += tspd * dt;
		tspd *= exp( -dt / 2.0 );

		life -= dt / ( mLife * lifeS );  // every piece lives its own time
		if( pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35 )
			life = 0.0;
	}
	else if( h21( vec2( i, seed ) ) < min( amount * 0.6 * mSpawn, 0.95 ) )
	{
		// A spawn attempt: the first of 24 candidate points on a moving,
		// solid edge of the body, or on a slow edge facing down for drips.
		for( int k = 0; k < 24; ++k )
		{
			float kf  = float( k );
			vec2 c    = vec2( h21( vec2( i * 1.37 + kf, seed * 1.1 ) ),
			                  h21( vec2( kf * 2.11 + i, seed * 1.7 + 3.0 ) ) );
			vec2 bv   = texture( physTex, c ).rg * 1.6;
			float spd = length( bv * vec2( aspect, 1.0 ) );
			float edge = 1.0 - abs( wideMask( c ) - 0.5 ) * 2.0;
			float mot  = useMotion > 0.5 ? texture( motionTex, c ).r : 1.0;
			if( edge < 0.35 || mot < 0.3 || texture( fxTex, c ).a < 0.6 )
				continue;
			vec2 gn    = wideGradient( c );
			float gnl  = length( gn );
			vec2 nout  = gnl > 1e-5 ? -gn / gnl : vec2( 0.0 );
			bool drip  = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
			if( spd < 0.15 && !drip )
				continue;
			if( drip && h21( vec2( i + 3.0, seed * 2.3 ) ) > 0.25 )
				continue;

			vec4 hh = vec4( h21( vec2( i, seed + 7.0 ) ), h21( vec2( i + 9.0, seed ) ),
			                h21( vec2( seed, i * 3.0 ) ), h21( vec2( seed * 0.7, i + 11.0 ) ) );
			float strong  = smoothstep( 0.15, 1.2, spd );  // gentle to violent move
			vec2 inherited = bv * mInherit * inertia;

			pos = c;
			if( drip )
				vel = vec2( 0.0, -0.05 );
			else
				vel = inherited +
				      nout * ( mPop * ( 0.6 + 0.8 * hh.z ) * ( 0.5 + strong ) ) * vec2( 1.0 / aspect, 1.0 ) * inertia +
				      ( hh.xy - 0.5 ) * vec2( 0.14 / aspect, 0.14 ) * ( 0.5 + strong );
			z  = 0.0;
			vz = drip ? 0.0 : ( hh.w - 0.5 ) * 2.0 * ( 1.8 * mPop + 0.15 ) * ( 0.4 + strong ) * inertia;

			life = 1.0;
			grav = ( mG >= 0.0 && mG < 0.5 ) ? 0.02 + 0.12 * hh.x : mG * ( 0.8 + 0.4 * hh.x );
			ang  = 0.0;
			spin = ( hh.y - 0.5 ) * 2.0 * mSpin * ( 0.5 + strong );
			tilt = 0.0;
			tspd = ( hh.z - 0.5 ) * 2.0 * ( 1.2 * mSpin + 0.4 ) * ( 0.4 + strong );

			float sMid   = 0.5 * ( mSizeMin + mSizeMax );
			float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
			size = mix( sMid, target, strong * abs( mSizeBy ) ) * ( 0.65 + 0.7 * hh.z );
			size *= exp( ( hh.w - 0.5 ) * 1.9 );  // wide log-normal spread
			size = clamp( size, 0.4 * mSizeMin, 2.0 * mSizeMax );

			// Light pieces are flung harder, heavy ones lag.
			float massK = clamp( size / max( sMid, 1e-4 ), 0.4, 2.5 );
			if( !drip )
				vel = ( vel - inherited ) / sqrt( massK ) + inherited * ( 0.7 + 0.6 * fract( hh.y * 5.3 ) );

			lifeS   = 0.6 + 0.8 * fract( hh.x * 7.31 + hh.w );
			sd      = hh.x * 97.0;
			spawned = 1.0;
			break;
		}
	}

	if( stage < 0.5 )
		fragColor = vec4( pos, vel );
	else if( stage < 1.5 )
		fragColor = vec4( max( life, 0.0 ), grav, ang, spin );
	else if( stage < 2.5 )
		fragColor = vec4( size, sd, spawned, lifeS );
	else
		fragColor = vec4( z, vz, tilt, tspd );
}
