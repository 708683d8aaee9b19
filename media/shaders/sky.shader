# Sky dome: a vertical gradient from the horizon colour (color0) through color1 to the zenith
# colour (color2), by the height of the view direction. Drawn inside a sphere around the eye.
name "Sky"
group Environment

begin color color0
	title "Horizon"
	options color
	value "0.75 0.85 0.95 1"
end
begin color color1
	title "Middle"
	options color
	value "0.45 0.65 0.9 1"
end
begin color color2
	title "Zenith"
	options color
	value "0.1 0.3 0.8 1"
end

begin render_state sky_inside
	depth_write false
	depth_test less_equal
	cull_mode none
end

begin technique Default
	begin pass
		program 2.0 shaders/programs/sky.hlsl
		render_state sky_inside
		param horizonColor color0
		param middleColor color1
		param zenithColor color2
	end
end
