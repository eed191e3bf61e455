#version 410 core
// Stretches the reduced-size render over the output with bilinear filtering.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;

void main()
{
	fragColor = texture( src, uv );
}
