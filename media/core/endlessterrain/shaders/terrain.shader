# Generated terrain pages: the page's colour map, lit by the global light, drawn only between the page's
# near and far clip distances (horizontal distance from the eye), so that the levels of detail
# hand over cleanly. Vertices are 32 bytes: position, normal, uv. The program is the paged
# terrain library's own, shared with the pages read from files.
name "Endless Terrain"
group Terrain

begin texture color_map
	title "Colour map"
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

begin render_state terrain_solid
	depth_test less_equal
	cull_mode none
end
begin sampler_state terrain_colour
	filter linear
	address_mode clamp
end

begin technique Default
	begin pass
		program 2.0 pagedterrain/shaders/programs/terrain.hlsl
		render_state terrain_solid
		param nearClip nearclip
		param farClip farclip
		begin sampler colorMap
			state terrain_colour
			texture color_map
		end
	end
end
