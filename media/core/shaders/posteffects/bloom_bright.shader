# Bloom, first pass: keeps what is brighter than the bloom strength leaves dark.
name "Bloom bright"
group Core

begin texture input
	title Input
end
begin float modulativefx
	title Strength
	options "float|0|1"
	value 0.6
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
		program 2.0 core/shaders/programs/bloom_bright.hlsl
		render_state replace
		param strength modulativefx
		begin sampler inputTexture
			state clamped
			texture input
		end
	end
end
