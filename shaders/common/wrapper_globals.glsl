vec2 fxUV;
vec2 fxUV0;
uniform sampler2D revealField;
uniform float fxInertiaPre;
// The whole area the main pass fills, in window pixels: x, y, width, height.
uniform vec4 fxDrawArea;
