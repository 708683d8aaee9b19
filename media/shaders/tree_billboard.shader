# Tree stand-ins: one instanced quad per tree, showing the quarter of the baked four-view
# picture that best matches the direction it is seen from (programs/tree_billboard.hlsl).
name "Tree Billboard"
group Trees

begin texture image
	title "Four-view picture"
end

begin render_state tree_billboard_cutout
	cull_mode none
	alpha_test greater
	alpha_test_value 0
	blend_mode alpha
end
begin sampler_state tree_billboard
	filter linear
	address_mode clamp
	mipmaps false
end

begin technique Default
	begin pass
		program 2.0 shaders/programs/tree_billboard.hlsl
		render_state tree_billboard_cutout
		begin sampler image
			state tree_billboard
			texture image
		end
	end
end
