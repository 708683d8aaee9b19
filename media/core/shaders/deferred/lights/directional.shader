# Deferred lighting: a directional light, or the scene's global light, over the G-buffer.
name "Deferred directional light"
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
begin color diffusecolor
	title "Diffuse colour"
	options color
	value "1 1 1 1"
end
begin color ambientcolor
	title "Ambient colour"
	options color
	value "0 0 0 1"
end
begin vector3 eyepos
	title "Eye position"
	value "0 0 0"
end
begin vector3 lightdirection
	title "Light direction"
	value "0 -1 0"
end

begin technique Default
	begin pass
		program 2.0 core/shaders/programs/deferred_directional.hlsl
		render_state added
		param diffuseColor diffusecolor
		param ambientColor ambientcolor
		param eyePosition eyepos
		param lightDirection lightdirection
		begin sampler positionTexture
			state gbuffer
			texture positiontex
		end
		begin sampler normalTexture
			state gbuffer
			texture normaltex
		end
		begin sampler diffuseTexture
			state gbuffer
			texture diffusetex
		end
		begin sampler specularTexture
			state gbuffer
			texture speculartex
		end
	end
end
