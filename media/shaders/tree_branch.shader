# Tree branches (and clutter copied onto them): lit, textured tubes. Vertices are 60 bytes:
# position, normal, colour, uv, tangent (see programs/tree_branch.hlsl).
name "Tree Branch"
group Trees

begin texture image
	title "Bark texture"
end

begin render_state tree_branch_solid
	cull_mode none
	alpha_test greater
	alpha_test_value 0
	blend_mode alpha
end
begin sampler_state tree_bark
	filter linear
	address_mode wrap
end

begin technique Default
	begin pass
		program 2.0 shaders/programs/tree_branch.hlsl
		render_state tree_branch_solid
		begin sampler image
			state tree_bark
			texture image
		end
	end
end
