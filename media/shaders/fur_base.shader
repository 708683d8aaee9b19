# Skinned fur for the character's body, hair and clothes: the skinned layout (position, normal,
# texture coordinate, four blend weights, four bone indices) moved by "skinPalette", the
# texture tinted by "shading". Casts shadows through the "Shadow" technique.
name "Fur base"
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
