# Deferred lighting: surfaces written into the G-buffer's four targets at once.
name "Deferred G-buffer"
group Core

begin texture diffusetexture
	title "Diffuse texture"
end
begin color shading
	title Shading
	options color
	value "1 1 1 1"
end
begin float luminosity
	title Luminosity
	options "float|0|1"
	value 0
end
begin color specularcolor
	title "Specular colour"
	options color
	value "0 0 0 0"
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
		program 2.0 core/shaders/programs/deferred_gbuffer.hlsl
		render_state solid
		param shading shading
		param luminosity luminosity
		param specularColor specularcolor
		begin sampler diffuseTexture
			state surface
			texture diffusetexture
		end
	end
end
