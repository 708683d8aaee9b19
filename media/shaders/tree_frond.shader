# Tree fronds: two-sided textured strips along the branches, cut out by the texture's alpha.
name "Tree Frond"
group Trees

begin texture image
	title "Frond texture"
end

begin render_state tree_frond_cutout
	cull_mode none
	alpha_test greater
	alpha_test_value 0
	blend_mode alpha
end
begin sampler_state tree_frond
	filter linear
	address_mode clamp
end

begin technique Default
	begin pass
		program 2.0 shaders/programs/tree_branch.hlsl
		render_state tree_frond_cutout
		begin sampler image
			state tree_frond
			texture image
		end
	end
end
