# Glowing magic tubes: vertex colour added over the scene, shown from the start of the curve up
# to "SplineStart" (the texture coordinate u runs from 0 to 1 along the curve).
name "Magic"
group Effects

begin float SplineStart
	title "Shown part of the curve"
	value 0
end

begin render_state magic_add
	blend_mode add
	depth_write false
	cull_mode none
end

begin technique Default
	begin pass
		program 2.0 shaders/programs/magic.hlsl
		render_state magic_add
		param splineStart SplineStart
	end
end
