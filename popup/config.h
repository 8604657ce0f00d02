// florn's settings, read from the display's resource database.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xresource.h>

struct PopupConfig {
	const char *background_color = "#3e3e3e";
	const char *border_color = "#ececec";
	const char *font_color = "#ececec";
	const char *font_pattern = "monospace:size=10";
	unsigned line_spacing = 5;
	unsigned padding = 15;
	int width = 450;
	int border_size = 2;
	int pos_x = 30;
	int pos_y = 60;
	int corner = 1;
	int duration = 5;
};

// Fills config from the display's resources; string values point into the
// returned database (null when the display has none), which must outlive them.
XrmDatabase readconfig(Display *display, PopupConfig &config);
