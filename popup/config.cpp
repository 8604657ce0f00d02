// florn's X resources: each "florn.*" resource that is set and valid replaces its default.
#include "config.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

const char *lookup(XrmDatabase db, const char *name)
{
	char *type;
	XrmValue value;
	if (!XrmGetResource(db, name, "*", &type, &value) || !value.addr)
		return nullptr;
	return value.addr;
}

// A whole decimal number no greater than max; anything else keeps the default.
bool wholenumber(const char *text, unsigned long max, unsigned long &number)
{
	if (!text || *text < '0' || *text > '9')
		return false;
	char *end;
	errno = 0;
	unsigned long value = strtoul(text, &end, 10);
	if (errno || *end || value > max)
		return false;
	number = value;
	return true;
}

void readstring(XrmDatabase db, const char *name, const char *&field)
{
	if (const char *value = lookup(db, name))
		field = value;
}

void readunsigned(XrmDatabase db, const char *name, unsigned &field)
{
	unsigned long number;
	if (wholenumber(lookup(db, name), UINT_MAX, number))
		field = unsigned(number);
}

void readint(XrmDatabase db, const char *name, int &field)
{
	unsigned long number;
	if (wholenumber(lookup(db, name), INT_MAX, number))
		field = int(number);
}

} // namespace

XrmDatabase readconfig(Display *display, PopupConfig &config)
{
	// A server nobody has loaded resources into has no database at all.
	const char *resources = XResourceManagerString(display);
	if (!resources)
		return nullptr;
	XrmInitialize();
	XrmDatabase db = XrmGetStringDatabase(resources);
	if (!db)
		return nullptr;
	readstring(db, "florn.background_color", config.background_color);
	readstring(db, "florn.border_color", config.border_color);
	readstring(db, "florn.font_color", config.font_color);
	readstring(db, "florn.font_pattern", config.font_pattern);
	readunsigned(db, "florn.line_spacing", config.line_spacing);
	readunsigned(db, "florn.padding", config.padding);
	readint(db, "florn.width", config.width);
	readint(db, "florn.border_size", config.border_size);
	readint(db, "florn.pos_x", config.pos_x);
	readint(db, "florn.pos_y", config.pos_y);
	readint(db, "florn.corner", config.corner);
	readint(db, "florn.duration", config.duration);
	return db;
}
