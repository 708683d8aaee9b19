# Deferred lighting, first pass: what the G-buffer's surfaces give off by themselves.
name "Deferred luminosity"
group Core

begin texture positiontex
	title "G-buffer positions"
end
begin texture normaltex
	title "G-buffer normals"
end
begin texture diffusetex
	title "G-buffer diffuse"
end
begin texture speculartex
	title "G-buffer specular"
end
begin render_state added
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode add
	blend_mode_alpha keep_alpha
end
begin sampler_state gbuffer
	filter nearest
	address_mode clamp
end

begin technique Default
	begin pass
		program 2.0 core/shaders/programs/deferred_luminosity.hlsl
		render_state added
		begin sampler diffuseTexture
			state gbuffer
			texture diffusetex
		end
	end
end
