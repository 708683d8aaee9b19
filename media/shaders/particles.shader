# Camera-facing particle billboards: every particle is six vertices at its own position, and
# the vertex program moves each to its corner of a square around it (see programs/particles.hlsl).
name "Particles"
group Effects

begin texture Base
	title "Particle texture"
end

begin render_state particles_alpha
	blend_mode alpha
	depth_write false
	cull_mode none
end
begin render_state particles_add
	blend_mode add
	depth_write false
	cull_mode none
end
begin render_state particles_modulate
	blend_mode modulate
	depth_write false
	cull_mode none
end
begin sampler_state sprite
	filter linear
	address_mode clamp
end

begin technique Alpha
	begin pass
		program 2.0 shaders/programs/particles.hlsl
		render_state particles_alpha
		begin sampler image
			state sprite
			texture Base
		end
	end
end
begin technique Additive
	begin pass
		program 2.0 shaders/programs/particles.hlsl
		render_state particles_add
		begin sampler image
			state sprite
			texture Base
		end
	end
end
begin technique Modulative
	begin pass
		program 2.0 shaders/programs/particles.hlsl
		render_state particles_modulate
		begin sampler image
			state sprite
			texture Base
		end
	end
end
