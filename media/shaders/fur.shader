# Skinned fur, the same single-layer surface as fur_base.shader (see there for the layout and
# the palette). Kept as its own file for materials that ask for it by name.
name "Fur"
group Character
hardware_skinning true

begin texture diffusetexture
	title "Diffuse texture"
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
begin sampler_state wrap
	filter linear
	address_mode repeat
end

begin technique Default
	begin pass
		program 2.0 shaders/programs/skinned_fur.hlsl
		render_state solid
		param shading shading
		begin sampler diffuseTexture
			state wrap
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
