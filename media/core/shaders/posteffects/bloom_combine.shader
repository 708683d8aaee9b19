# Bloom, last pass: the blurred glow, shaped by contrast and viberance, is added onto the
# final target.
name "Bloom combine"
group Core

begin texture input
	title Input
end
begin float additivefx
	title Glow
	options "float|0|2"
	value 0.36
end
begin float viberance
	title Viberance
	options "float|0|2"
	value 1
end
begin float contrast
	title Contrast
	options "float|0|2"
	value 1
end
begin render_state additive
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode add
	blend_mode_alpha keep_alpha
end
begin sampler_state clamped
	filter linear
	address_mode clamp
end

begin technique Default
	begin pass
		program 2.0 core/shaders/programs/bloom_combine.hlsl
		render_state additive
		param glow additivefx
		param viberance viberance
		param contrast contrast
		begin sampler inputTexture
			state clamped
			texture input
		end
	end
end
