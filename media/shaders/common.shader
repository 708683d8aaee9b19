# Lit, textured static meshes in the mesh tool's layout (position, normal, texture coordinate):
# the character platform, the preview creatures, mesh components and building pieces.
# Blends by the texture's alpha, so the platform's translucent rim shows; opaque textures draw
# as opaque.
name "Common"
group Game

begin texture diffusetexture
	title "Diffuse texture"
end
begin texture speculartexture
	title "Specular map"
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
# The back light comes under two spellings; both are offered and they add up.
begin float backlightingstr
	title "Back light strength"
	options "float|0|4"
	value 0
end
begin float backlightingsize
	title "Back light size"
	options "float|0|1"
	value 0.1
end
begin float backlightstr
	title "Back light strength"
	options "float|0|4"
	value 0
end
begin float backlightsize
	title "Back light size"
	options "float|0|1"
	value 0.1
end
begin matrix cutoutprojection
	title "Cut-out projection"
	editable false
end

begin render_state surface
	depth_test less_equal
	cull_mode back
	blend_mode alpha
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
		program 2.0 shaders/programs/static_lit.hlsl
		render_state surface
		param shading shading
		param specularStrength specularstr
		param backlightingStrength backlightingstr
		param backlightingSize backlightingsize
		param backlightStrength backlightstr
		param backlightSize backlightsize
		param cutoutProjection cutoutprojection
		begin sampler diffuseTexture
			state wrap
			texture diffusetexture
		end
		begin sampler specularTexture
			state wrap
			texture speculartexture
		end
	end
end

begin technique Shadow
	begin pass
		program 2.0 core/shaders/programs/shadow_depth.hlsl
		render_state solid
	end
end
