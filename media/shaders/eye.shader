# Skinned eyes: the skinned layout moved by "skinPalette", the eye texture with a sharp
# highlight, tinted by "shading".
name "Eye"
group Character
hardware_skinning true

begin texture diffusetexture
	title "Eye texture"
end
begin color shading
	title Shading
	options color
	value "1 1 1 1"
end

begin render_state solid
	depth_test less_equal
	cull_mode back
end
begin sampler_state clamp
	filter linear
	address_mode clamp
end

begin technique Default
	begin pass
		program 2.0 shaders/programs/skinned_eye.hlsl
		render_state solid
		param shading shading
		begin sampler diffuseTexture
			state clamp
			texture diffusetexture
		end
	end
end

begin technique Shadow
	begin pass
		program 2.0 shaders/programs/skinned_shadow.hlsl
		render_state solid
	end
end
