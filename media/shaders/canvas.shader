# The 2D canvas: one technique per brush blend mode and filter over the 36-byte canvas vertex
# (position, colour, texture coordinate), which the view matrix the canvas sets takes from
# canvas units straight to clip space.
name "Canvas"
group Canvas

begin texture image
	title Image
end
begin vector2 blurStep
	value "0.002 0.002"
	editable false
end

# Textures repeat: the textured pen runs u past 1 along its stroke, one repeat per its frequency.
# Fills and spray stamps sample inside 0..1 with nearest texels, where repeating changes nothing.
begin sampler_state nearest
	filter nearest
	address_mode repeat
	mipmaps false
end
begin sampler_state linear
	filter linear
	address_mode repeat
	mipmaps false
end
# The blur reads texels around its coordinate; clamped, the picture's edge does not take in
# the opposite edge.
begin sampler_state blur
	filter linear
	address_mode clamp
	mipmaps false
end

begin render_state blend_none
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode none
end
begin render_state blend_modulate
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode modulate
end
begin render_state blend_invert
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode invert
end
begin render_state blend_alpha
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode alpha
end
begin render_state blend_add
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode add
end
begin render_state blend_modulate_alpha
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode modulate_alpha
end

begin technique none_nearest
	begin pass
		program 2.0 shaders/programs/canvas.hlsl
		render_state blend_none
		begin sampler image
			state nearest
			texture image
		end
	end
end
begin technique none_linear
	begin pass
		program 2.0 shaders/programs/canvas.hlsl
		render_state blend_none
		begin sampler image
			state linear
			texture image
		end
	end
end
begin technique modulate_nearest
	begin pass
		program 2.0 shaders/programs/canvas.hlsl
		render_state blend_modulate
		begin sampler image
			state nearest
			texture image
		end
	end
end
begin technique modulate_linear
	begin pass
		program 2.0 shaders/programs/canvas.hlsl
		render_state blend_modulate
		begin sampler image
			state linear
			texture image
		end
	end
end
begin technique discardalpha_nearest
	begin pass
		program 2.0 shaders/programs/canvas_discard.hlsl
		render_state blend_none
		begin sampler image
			state nearest
			texture image
		end
	end
end
begin technique discardalpha_linear
	begin pass
		program 2.0 shaders/programs/canvas_discard.hlsl
		render_state blend_none
		begin sampler image
			state linear
			texture image
		end
	end
end
begin technique invert_nearest
	begin pass
		program 2.0 shaders/programs/canvas.hlsl
		render_state blend_invert
		begin sampler image
			state nearest
			texture image
		end
	end
end
begin technique invert_linear
	begin pass
		program 2.0 shaders/programs/canvas.hlsl
		render_state blend_invert
		begin sampler image
			state linear
			texture image
		end
	end
end
begin technique alpha_nearest
	begin pass
		program 2.0 shaders/programs/canvas.hlsl
		render_state blend_alpha
		begin sampler image
			state nearest
			texture image
		end
	end
end
begin technique alpha_linear
	begin pass
		program 2.0 shaders/programs/canvas.hlsl
		render_state blend_alpha
		begin sampler image
			state linear
			texture image
		end
	end
end
begin technique colorize_nearest
	begin pass
		program 2.0 shaders/programs/canvas_colorize.hlsl
		render_state blend_alpha
		begin sampler image
			state nearest
			texture image
		end
	end
end
begin technique colorize_linear
	begin pass
		program 2.0 shaders/programs/canvas_colorize.hlsl
		render_state blend_alpha
		begin sampler image
			state linear
			texture image
		end
	end
end
begin technique add_nearest
	begin pass
		program 2.0 shaders/programs/canvas.hlsl
		render_state blend_add
		begin sampler image
			state nearest
			texture image
		end
	end
end
begin technique add_linear
	begin pass
		program 2.0 shaders/programs/canvas.hlsl
		render_state blend_add
		begin sampler image
			state linear
			texture image
		end
	end
end
begin technique erase_nearest
	begin pass
		program 2.0 shaders/programs/canvas_erase.hlsl
		render_state blend_modulate_alpha
		begin sampler image
			state nearest
			texture image
		end
	end
end
begin technique erase_linear
	begin pass
		program 2.0 shaders/programs/canvas_erase.hlsl
		render_state blend_modulate_alpha
		begin sampler image
			state linear
			texture image
		end
	end
end
begin technique blurred
	begin pass
		program 2.0 shaders/programs/canvas_blur.hlsl
		render_state blend_alpha
		param blurStep blurStep
		begin sampler image
			state blur
			texture image
		end
	end
end
