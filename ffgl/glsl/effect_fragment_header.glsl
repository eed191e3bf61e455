
		in vec2 i_uv;
		uniform sampler2D inputTexture;
	