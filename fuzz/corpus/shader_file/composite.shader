# Texture compositor layers: the layer texture tinted between "darkcolor" and "color",
# blended onto the target by the technique named after the colour and alpha blend modes.
# The first technique (the empty name) is the one a layer without a blend name gets.
name "Composite"
group Core

begin texture texture
	title Texture
end
begin color color
	title Color
	options color
	value "1 1 1 1"
end
begin color darkcolor
	title "Dark color"
	options color
	value "0 0 0 1"
end
begin sampler_state layer
	filter linear
	address_mode repeat
end

begin render_state default_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode modulate_alpha
	blend_mode_alpha alpha
end
begin render_state add_add_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode add
	blend_mode_alpha add
end
begin render_state add_modulate_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode add
	blend_mode_alpha modulate
end
begin render_state add__state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode add
	blend_mode_alpha alpha
end
begin render_state add_keep_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode add
	blend_mode_alpha keep_alpha
end
begin render_state add_one_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode add
	blend_mode_alpha one
end
begin render_state modulate_add_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode modulate
	blend_mode_alpha add
end
begin render_state modulate_modulate_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode modulate
	blend_mode_alpha modulate
end
begin render_state modulate__state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode modulate
	blend_mode_alpha alpha
end
begin render_state modulate_keep_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode modulate
	blend_mode_alpha keep_alpha
end
begin render_state modulate_one_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode modulate
	blend_mode_alpha one
end
begin render_state add_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode modulate_alpha
	blend_mode_alpha add
end
begin render_state modulate_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode modulate_alpha
	blend_mode_alpha modulate
end
begin render_state keep_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode modulate_alpha
	blend_mode_alpha keep_alpha
end
begin render_state one_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode modulate_alpha
	blend_mode_alpha one
end
begin render_state alpha_add_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode alpha
	blend_mode_alpha add
end
begin render_state alpha_modulate_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode alpha
	blend_mode_alpha modulate
end
begin render_state alpha__state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode alpha
	blend_mode_alpha alpha
end
begin render_state alpha_keep_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode alpha
	blend_mode_alpha keep_alpha
end
begin render_state alpha_one_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode alpha
	blend_mode_alpha one
end
begin render_state none_add_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode none
	blend_mode_alpha add
end
begin render_state none_modulate_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode none
	blend_mode_alpha modulate
end
begin render_state none__state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode none
	blend_mode_alpha alpha
end
begin render_state none_keep_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode none
	blend_mode_alpha keep_alpha
end
begin render_state none_one_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode none
	blend_mode_alpha one
end
begin render_state invert_add_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode invert
	blend_mode_alpha add
end
begin render_state invert_modulate_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode invert
	blend_mode_alpha modulate
end
begin render_state invert__state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode invert
	blend_mode_alpha alpha
end
begin render_state invert_keep_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode invert
	blend_mode_alpha keep_alpha
end
begin render_state invert_one_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode invert
	blend_mode_alpha one
end
begin render_state one_add_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode one
	blend_mode_alpha add
end
begin render_state one_modulate_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode one
	blend_mode_alpha modulate
end
begin render_state one__state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode one
	blend_mode_alpha alpha
end
begin render_state one_keep_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode one
	blend_mode_alpha keep_alpha
end
begin render_state one_one_state
	depth_test always_pass
	depth_write false
	cull_mode none
	blend_mode one
	blend_mode_alpha one
end

begin technique
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state default_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique add_add
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state add_add_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique add_modulate
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state add_modulate_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique add_
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state add__state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique add_keep
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state add_keep_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique add_one
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state add_one_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique modulate_add
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state modulate_add_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique modulate_modulate
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state modulate_modulate_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique modulate_
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state modulate__state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique modulate_keep
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state modulate_keep_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique modulate_one
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state modulate_one_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique add
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state add_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique modulate
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state modulate_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique keep
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state keep_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique one
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state one_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique alpha_add
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state alpha_add_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique alpha_modulate
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state alpha_modulate_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique alpha_
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state alpha__state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique alpha_keep
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state alpha_keep_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique alpha_one
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state alpha_one_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique none_add
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state none_add_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique none_modulate
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state none_modulate_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique none_
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state none__state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique none_keep
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state none_keep_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique none_one
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state none_one_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique invert_add
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state invert_add_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique invert_modulate
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state invert_modulate_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique invert_
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state invert__state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique invert_keep
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state invert_keep_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique invert_one
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state invert_one_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique one_add
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state one_add_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique one_modulate
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state one_modulate_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique one_
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state one__state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique one_keep
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state one_keep_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
begin technique one_one
	begin pass
		program 2.0 core/shaders/programs/composite.hlsl
		render_state one_one_state
		param layerColor color
		param layerDarkColor darkcolor
		begin sampler layerTexture
			state layer
			texture texture
		end
	end
end
