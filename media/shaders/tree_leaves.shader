# Tree leaves: every leaf is four vertices at its centre; the vertex program spreads them to
# corner × leafScalar in view space, so the quads face the camera (programs/tree_leaves.hlsl).
name "Tree Leaves"
group Trees

begin texture image
	title "Leaf atlas (2 x 2)"
end

begin render_state tree_leaves_cutout
	cull_mode none
	alpha_test greater
	alpha_test_value 0
	blend_mode alpha
end
begin sampler_state tree_leaves
	filter linear
	address_mode clamp
end

begin technique Default
	begin pass
		program 2.0 shaders/programs/tree_leaves.hlsl
		render_state tree_leaves_cutout
		begin sampler image
			state tree_leaves
			texture image
		end
	end
end
