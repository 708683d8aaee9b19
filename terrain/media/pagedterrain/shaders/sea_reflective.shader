# The sea of a terrain page: the page's grid laid flat at height 0 with the sea colour map,
# shown only where the ground lies below 0, between the page's clip distances.
name "Paged Terrain Sea"
group Terrain

begin texture colormap
	title "Sea colour map"
end
begin float nearclip
	title "Near clip"
	options "float|0|1000000"
	value 0
end
begin float farclip
	title "Far clip"
	options "float|0|1000000000000"
	value 1000000000
end

begin render_state sea_surface
	blend_mode alpha
	depth_write false
	depth_test less_equal
	cull_mode none
end
begin sampler_state sea_colour
	filter linear
	address_mode wrap
end

begin technique Default
	begin pass
		program 2.0 pagedterrain/shaders/programs/sea.hlsl
		render_state sea_surface
		param nearClip nearclip
		param farClip farclip
		begin sampler colorMap
			state sea_colour
			texture colormap
		end
	end
end
