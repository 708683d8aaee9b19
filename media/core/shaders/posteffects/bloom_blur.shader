# Bloom, second pass: a small box of taps around each texel softens the bright parts.
name "Bloom blur"
group Core

begin texture input
	title Input
end
begin float blurradius
	title "Blur radius"
	options "float|0|0.05"
	value 0.008
end
begin render_state replace
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode none
	blend_mode_alpha none
end
begin sampler_state clamped
	filter linear
	address_mode clamp
end

begin technique Default
	begin pass
		program 2.0 core/shaders/programs/bloom_blur.hlsl
		render_state replace
		param radius blurradius
		begin sampler inputTexture
			state clamped
			texture input
		end
	end
end
