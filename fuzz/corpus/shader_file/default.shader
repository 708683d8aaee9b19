# Textured, vertex-coloured, translucent geometry (text in a scene).
name "Default"
group Core

begin texture image
	title Image
end

begin render_state translucent
	blend_mode alpha
	depth_write false
	cull_mode none
end

begin technique Default
	begin pass
		program 2.0 core/shaders/programs/textured_color.hlsl
		render_state translucent
		begin sampler image
			texture image
		end
	end
end
