# Lit, textured, vertex-coloured surfaces: the default material and anything drawn without one.
name "Common"
group Core

begin texture diffusetexture
	title "Diffuse texture"
end
begin color shading
	title Shading
	options color
	value "1 1 1 1"
end
begin float specularstr
	title "Specular strength"
	options "float|0|4"
	value 0
end

begin render_state solid
	depth_test less_equal
	cull_mode back
end
begin sampler_state surface
	filter linear
	address_mode repeat
end

begin technique Default
	begin pass
		program 2.0 core/shaders/programs/common.hlsl
		render_state solid
		param shading shading
		param specularStrength specularstr
		begin sampler diffuseTexture
			state surface
			texture diffusetexture
		end
	end
end

# Depth into the shadow stage's floating-point target.
begin technique Shadow
	begin pass
		program 2.0 core/shaders/programs/shadow_depth.hlsl
		render_state solid
	end
end
