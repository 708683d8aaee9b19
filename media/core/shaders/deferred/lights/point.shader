# Deferred lighting: one point light over the G-buffer, drawn clipped to its screen area.
name "Deferred point light"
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
begin vector3 lightposition
	title "Light position"
	value "0 0 0"
end
begin float lightrange
	title "Light range"
	value 1
end

begin technique Default
	begin pass
		program 2.0 core/shaders/programs/deferred_point.hlsl
		render_state added
		param diffuseColor diffusecolor
		param ambientColor ambientcolor
		param eyePosition eyepos
		param lightPosition lightposition
		param lightRange lightrange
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
