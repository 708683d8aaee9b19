# Lines in their vertex colour; the parts behind other geometry are drawn faded.
name "Gizmo lines"
group Core

begin float hiddenfade
	title "Hidden line strength"
	options "float|0|1"
	value 0.3
end

begin render_state hidden
	depth_test greater
	depth_write false
	blend_mode alpha
	cull_mode none
end
begin render_state visible
	depth_test less_equal
	depth_write false
	blend_mode alpha
	cull_mode none
end

begin technique Default
	begin pass
		program 2.0 core/shaders/programs/lines_hidden.hlsl
		render_state hidden
		param hiddenFade hiddenfade
	end
	begin pass
		program 2.0 core/shaders/programs/lines.hlsl
		render_state visible
	end
end
