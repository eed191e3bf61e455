#version 410 core
// Body physics, one pass with three outputs from identical inputs:
//   springOut -> spring-velocity pair: (spring velocity, soft mask g, luma a)
//   physOut   -> physics pair:         (body velocity, spring displacement)
//   dispOut   -> displacement target:  (spring displacement), the same half
//                floats alone for the main pass's inertia taps
//   velOut    -> velocity pair:        (body velocity), the same half floats
//                alone for the next frame's neighbour taps
// The neighbour taps read such two-channel copies (softTex, velTex): the
// same values, at about half the cost of a filtered read of four channels.
// Body velocity comes from a regularised Lucas-Kanade solve on the soft mask
// plus luma, spread over the body and kept with a decay; the displacement is a
// damped spring driven by the body's acceleration.
// The measurement counts only where it is trusted (w > 0, tr > 20). Where
// every spatial derivative the window reads is below the limit of
// MeasureDerivativeLimit, tr stays far below 20, w is 0 and the measured
// velocity, finite there, is mixed in with weight 0: BodyPhysics draws those
// texels with a twin compiled with PHYSICS_STILL, which leaves the window
// out and gives the same values, and the rest with this program, told apart
// by a stencil.
in vec2 uv;
layout( location = 0 ) out vec4 springOut;
layout( location = 1 ) out vec4 physOut;
layout( location = 2 ) out vec4 dispOut;
layout( location = 3 ) out vec4 velOut;

uniform sampler2D fieldTex;   // mask field
uniform sampler2D physTex;    // current physics member
uniform sampler2D physVTex;   // current spring-velocity member
uniform sampler2D derivTex;   // signal derivatives per texel (physics_derivs), padded
uniform sampler2D softTex;    // the mask field's soft mask (g) alone, in r
uniform sampler2D velTex;     // the current physics member's body velocity (rg) alone
uniform vec2 derivScale;      // field uv -> derivTex uv: scale, then offset
uniform vec2 derivOffset;
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;

const float kStiffness = 101.0;                     // about 1.6 Hz
const float kDamping   = 2.0 * 0.35 * sqrt( 101.0 ); // damping ratio 0.35

void main()
{
	vec2 e  = fieldTexel;
	vec4 F  = texture( fieldTex, uv );
	vec4 Pp = texture( physTex, uv );
	vec4 Vp = texture( physVTex, uv );

	// Lucas-Kanade over a 5 x 5 window: spatial gradient by central
	// differences over one texel, temporal derivative against last frame.
	float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
#ifndef PHYSICS_STILL
	for( int j = -2; j <= 2; ++j )
	{
		for( int i = -2; i <= 2; ++i )
		{
			vec2 q   = uv + vec2( i, j ) * e * 1.5;
			vec4 d   = texture( derivTex, q * derivScale + derivOffset );
			float gx = d.x / ( 2.0 * e.x );
			float gy = d.y / ( 2.0 * e.y );
			float tq = d.z / dt;
			float wq = exp( -float( i * i + j * j ) * 0.25 );
			sxx += gx * gx * wq;
			sxy += gx * gy * wq;
			syy += gy * gy * wq;
			sxt += gx * tq * wq;
			syt += gy * tq * wq;
		}
	}
#endif

	// Tikhonov-regularised solve; small speeds read as no motion.
	float tr  = sxx + syy;
	float lam = 0.02 * tr + 0.001;
	float det = ( sxx + lam ) * ( syy + lam ) - sxy * sxy;
	vec2 vn   = -vec2( ( syy + lam ) * sxt - sxy * syt, ( sxx + lam ) * syt - sxy * sxt ) / max( det, 1e-6 );
	vn        = clamp( vn, -4.0, 4.0 );
	vn *= smoothstep( 0.03, 0.09, length( vn ) );

	// Trust the measurement only where there is structure.
	float w = smoothstep( 20.0, 200.0, tr ) * warm;

	// Spread velocities from the neighbours, favouring those inside the body.
	vec2 nbr  = vec2( 0.0 );
	float nbw = 0.0;
	for( int k = 0; k < 8; ++k )
	{
		float ang = 6.2831853 * float( k ) / 8.0;
		vec2 q    = uv + vec2( cos( ang ), sin( ang ) ) * e * 2.5;
		float wm  = 0.3 + texture( softTex, q ).r;
		nbr += texture( velTex, q ).rg * wm;
		nbw += wm;
	}
	nbr /= nbw;

	float inside = smoothstep( 0.3, 0.7, F.g );
	float keep   = exp( -dt * mix( 4.0, 1.5, inside ) );

	vec2 vel = mix( mix( nbr, Pp.rg, 0.35 ) * keep, vn, 0.6 * w ) * warm;
	vec2 acc = clamp( ( vel - Pp.rg ) / dt, -6.0, 6.0 );

	// Damped spring, semi-implicit Euler.
	vec2 sv = Vp.rg + ( -kStiffness * Pp.ba - kDamping * Vp.rg - 3.0 * inertia * acc ) * dt;
	vec2 D  = clamp( Pp.ba + sv * dt, -0.08, 0.08 );

	springOut = vec4( sv * warm, F.g, F.a );
	physOut   = vec4( vel, D * warm );
	dispOut   = vec4( physOut.ba, 0.0, 0.0 );
	velOut    = vec4( physOut.rg, 0.0, 0.0 );
}
