// florn: shows its arguments in a box in a corner of the screen until clicked,
// signalled or timed out; exits 0 when accepted, 2 when dismissed, 1 on error.
//
// Usage: florn body...
// Several popups queue on the semaphore "/florn"; only its holder is shown.
// Run without arguments, florn removes the semaphore.
#include "config.h"
#include "layout.h"

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <semaphore.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *semaphorename = "/florn";

int exitstatus = 2;

// The semaphore is given back on every way out once it is held.
sem_t *semaphore = SEM_FAILED;
bool held = false;

// A signal only records the click it stands for and wakes the event loop:
// nothing may touch the X connection from a handler.
volatile sig_atomic_t pendingbutton = 0;
int wakepipe[2] = {-1, -1};

void releasesemaphore()
{
	if (held) {
		held = false;
		sem_post(semaphore);
	}
}

[[noreturn]] void popupfail(const char *format, ...)
{
	releasesemaphore();
	va_list ap;
	va_start(ap, format);
	vfprintf(stderr, format, ap);
	va_end(ap);
	fputc('\n', stderr);
	exit(1);
}

// What a failed allocation is reported as; growing the list of lines says
// "realloc failed".
const char *allocfailure = "malloc failed";

// Every allocation through operator new ends the popup with a message and
// status 1, never with an uncaught exception.
void outofmemory()
{
	popupfail("%s", allocfailure);
}

void signalclick(int sig)
{
	int saved = errno;
	if (!pendingbutton)
		pendingbutton = sig == SIGUSR2 ? Button3 : Button1;
	ssize_t unused = write(wakepipe[1], "", 1);
	(void)unused;
	errno = saved;
}

void handle(int sig, void (*handler)(int))
{
	struct sigaction sa {};
	sa.sa_handler = handler;
	sa.sa_flags = SA_RESTART;
	sigemptyset(&sa.sa_mask);
	sigaction(sig, &sa, nullptr);
}

int xerror(Display *display, XErrorEvent *event)
{
	char text[256];
	XGetErrorText(display, event->error_code, text, sizeof text);
	popupfail("X error: %s", text);
}

int xioerror(Display *)
{
	popupfail("Lost the connection to the display");
}

XftColor allocate(Display *display, Visual *visual, Colormap colormap, const char *name)
{
	XftColor color;
	if (!XftColorAllocName(display, visual, colormap, name, &color))
		popupfail("Cannot allocate colour %s", name);
	return color;
}

// Xft reports widths in 16 bits, so a run that could be wider than that is
// summed by advances over pieces short enough not to wrap round: a long text
// must never measure as a narrow one.
long textwidthof(Display *display, XftFont *font, const char *text, size_t length)
{
	XGlyphInfo extents;
	long advance = font->max_advance_width > 0 ? font->max_advance_width : 1;
	if (long(length) <= 60000 / advance) {
		XftTextExtentsUtf8(display, font, reinterpret_cast<const FcChar8 *>(text), int(length), &extents);
		return extents.width;
	}
	size_t piece = size_t(30000 / advance) > 4 ? size_t(30000 / advance) : 4;
	long width = 0;
	for (size_t pos = 0; pos < length;) {
		size_t n = length - pos < piece ? length - pos : piece;
		// Pieces end between characters; a piece of four bytes holds at least one.
		while (pos + n < length && n > 1 && (static_cast<unsigned char>(text[pos + n]) & 0xc0) == 0x80)
			n--;
		XftTextExtentsUtf8(display, font, reinterpret_cast<const FcChar8 *>(text + pos), int(n), &extents);
		width += extents.xOff;
		pos += n;
	}
	return width;
}

// Appends the lines of one argument; the argument's bytes are edited in place.
void addlines(std::vector<std::string> &lines, char *text, long textwidth, const TextMeasure &measure)
{
	size_t length = strlen(text);
	while (size_t len = fitline(text, length, textwidth, measure)) {
		std::string line(text, len);
		allocfailure = "realloc failed";
		lines.push_back(std::move(line));
		allocfailure = "malloc failed";
		text += len;
		length -= len;
	}
}

void draw(XftDraw *drawing, XftColor *color, XftFont *font, const std::vector<std::string> &lines,
	const PopupConfig &config, int lineheight)
{
	for (size_t i = 0; i < lines.size(); i++) {
		long y = long(config.line_spacing) * long(i) + long(i + 1) * lineheight + config.padding;
		XftDrawStringUtf8(drawing, color, font, int(config.padding), int(y),
			reinterpret_cast<const FcChar8 *>(lines[i].data()), int(lines[i].size()));
	}
}

// Runs until a click, or a signal standing for one, ends the popup.
void eventloop(Display *display, Window window, XftDraw *drawing, XftColor *color, XftFont *font,
	const std::vector<std::string> &lines, const PopupConfig &config, int lineheight)
{
	pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakepipe[0], POLLIN, 0}};
	for (;;) {
		// A signal that came while waiting for the semaphore ends the popup
		// before its window is ever flushed to the server.
		int button = pendingbutton;
		while (!button && XPending(display)) {
			XEvent event;
			XNextEvent(display, &event);
			if (event.type == Expose && event.xexpose.window == window) {
				XClearWindow(display, window);
				draw(drawing, color, font, lines, config, lineheight);
			} else if (event.type == ButtonPress && event.xbutton.window == window &&
				(event.xbutton.button == Button1 || event.xbutton.button == Button3)) {
				button = int(event.xbutton.button);
			}
		}
		if (!button)
			button = pendingbutton;
		if (button == Button1)
			return;
		if (button == Button3) {
			exitstatus = 0;
			return;
		}
		if (poll(fds, 2, -1) < 0 && errno != EINTR)
			popupfail("poll: %s", strerror(errno));
		if (fds[1].revents & POLLIN) {
			char drain[64];
			while (read(wakepipe[0], drain, sizeof drain) > 0) {
			}
		}
	}
}

} // namespace

int main(int argc, char **argv)
{
	std::set_new_handler(outofmemory);
	if (argc < 2) {
		sem_unlink(semaphorename);
		popupfail("Usage: %s body", argv[0]);
	}

	if (pipe2(wakepipe, O_NONBLOCK | O_CLOEXEC) < 0)
		popupfail("pipe: %s", strerror(errno));
	handle(SIGALRM, signalclick);
	handle(SIGTERM, signalclick);
	handle(SIGINT, signalclick);
	// Only the popup that is shown may be accepted or dismissed by signal.
	signal(SIGUSR1, SIG_IGN);
	signal(SIGUSR2, SIG_IGN);

	Display *display = XOpenDisplay(nullptr);
	if (!display)
		popupfail("Cannot open display");
	XSetErrorHandler(xerror);
	XSetIOErrorHandler(xioerror);
	PopupConfig config;
	XrmDatabase db = readconfig(display, config);

	int screen = DefaultScreen(display);
	Visual *visual = DefaultVisual(display, screen);
	Colormap colormap = DefaultColormap(display, screen);
	XftColor background = allocate(display, visual, colormap, config.background_color);
	XftColor border = allocate(display, visual, colormap, config.border_color);

	long textwidth = long(config.width) - 2 * long(config.padding);
	XftFont *font = XftFontOpenName(display, screen, config.font_pattern);
	if (!font)
		popupfail("Cannot open font %s", config.font_pattern);
	TextMeasure measure{
		[display, font](const char *text, size_t length) { return textwidthof(display, font, text, length); },
		font->max_advance_width,
	};

	std::vector<std::string> lines;
	for (int i = 1; i < argc; i++)
		addlines(lines, argv[i], textwidth, measure);

	// The line height is the ascent less the descent, so lines sit closer than the font's height.
	long n = long(lines.size());
	int lineheight = font->ascent - font->descent;
	long height = (n - 1) * long(config.line_spacing) + n * lineheight + 2 * long(config.padding);
	long x = config.pos_x, y = config.pos_y;
	long framewidth = long(config.width) + 2 * long(config.border_size);
	long frameheight = height + 2 * long(config.border_size);
	if (config.corner == 1 || config.corner == 3)
		x = DisplayWidth(display, screen) - framewidth - config.pos_x;
	if (config.corner == 2 || config.corner == 3)
		y = DisplayHeight(display, screen) - frameheight - config.pos_y;
	// Checked before the window exists: the server would refuse or truncate these.
	if (config.width < 1 || config.width > 65535 || height < 1 || height > 65535 ||
		config.border_size > 65535 || x < -32768 || x > 32767 || y < -32768 || y > 32767)
		popupfail("Cannot make a window of %dx%ld at %ld,%ld", config.width, height, x, y);

	XSetWindowAttributes attributes;
	attributes.override_redirect = True;
	attributes.background_pixel = background.pixel;
	attributes.border_pixel = border.pixel;
	Window window = XCreateWindow(display, RootWindow(display, screen), int(x), int(y),
		unsigned(config.width), unsigned(height), unsigned(config.border_size), CopyFromParent,
		InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWBorderPixel, &attributes);
	XftDraw *drawing = XftDrawCreate(display, window, visual, colormap);
	XftColor textcolor = allocate(display, visual, colormap, config.font_color);
	XSelectInput(display, window, ExposureMask | ButtonPressMask);
	// The map request waits in the output buffer until the semaphore is held.
	XMapWindow(display, window);

	semaphore = sem_open(semaphorename, O_CREAT, 0644, 1);
	if (semaphore == SEM_FAILED)
		popupfail("Cannot open semaphore %s: %s", semaphorename, strerror(errno));
	while (sem_wait(semaphore) < 0) {
		if (errno != EINTR)
			popupfail("Cannot take semaphore %s: %s", semaphorename, strerror(errno));
	}
	held = true;

	handle(SIGUSR1, signalclick);
	handle(SIGUSR2, signalclick);
	if (config.duration != 0)
		alarm(unsigned(config.duration));

	eventloop(display, window, drawing, &textcolor, font, lines, config, lineheight);

	// Gone from the screen before the next popup may show itself.
	XftDrawDestroy(drawing);
	XDestroyWindow(display, window);
	XSync(display, False);
	releasesemaphore();
	sem_close(semaphore);
	lines.clear();
	XftColorFree(display, visual, colormap, &textcolor);
	XftColorFree(display, visual, colormap, &border);
	XftColorFree(display, visual, colormap, &background);
	XftFontClose(display, font);
	if (db)
		XrmDestroyDatabase(db);
	XCloseDisplay(display);
	return exitstatus;
}
