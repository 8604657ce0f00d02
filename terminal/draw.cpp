// lumo's fonts with their fallback cache, the colour palette, and the drawing
// of dirty rows in runs into the back buffer.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "tty.h"
#include "xfront.h"

// Turns terminal cells into pixels. fontsload opens four styles of one font and sets the cell
// size, paletteload fills the colours, and both must have run before drawframe. drawframe paints
// the dirty rows into the back buffer, adds the cursor and copies the buffer to the window. Each
// row is laid out as one glyph per character, then painted in runs of equal attributes and
// colours. The state in xw, term and winflags is shared throughout, and zoomto replaces every font
// and cached glyph at once.
XftColor palette[PALETTE_SIZE];
const char *fontpattern = DEFAULT_FONT;

namespace {

// Owns match, set and pattern, which fontclose releases together. The two bad flags record that
// the face opened lacks the slant or weight asked for; paintrun then changes the text colour
// instead.
struct LoadedFont {
    int height; // ascent + descent
    int width;  // cell advance
    int ascent;
    int descent;
    int badslant;
    int badweight;
    short lbearing;
    short rbearing;
    XftFont *match;
    FcFontSet *set;     // sorted fonts for fallback, made on first need
    FcPattern *pattern; // the configured pattern, owned
};

// Style numbers of the four fonts; fallback fonts are kept per style.
enum { STYLE_REGULAR, STYLE_ITALIC, STYLE_BOLD, STYLE_BOLDITALIC };

LoadedFont fonts[4];

struct FallbackFont {
    XftFont *font;
    int style;
    uint32_t codepoint; // the code point it was opened for
};

// Every fallback font opened since the last reload, and the answer for each
// code point and style already looked up: the font to draw with and its glyph.
std::vector<FallbackFont> fallbacks;
struct GlyphAnswer {
    XftFont *font;
    FT_UInt glyph;
};
// The key is the code point shifted left by two, with the style in the low two bits: 0x41 in bold
// (style 2) gives 0x106. The entries point at open fonts, so the map must be emptied whenever
// those are closed.
std::unordered_map<uint64_t, GlyphAnswer> fallbackindex;

// In pixels; -1 inside fontsload while the size is known only in points.
double usedfontsize;
double defaultfontsize;
bool fontsloaded;
bool paletteloaded;

// Names of the palette entries that have one; 16 to 255 are computed.
const char *colorname(int index)
{
    static constexpr const char *basic[16] = {
        "black", "red3", "green3", "yellow3", "blue2", "magenta3", "cyan3", "gray90",
        "gray50", "red", "green", "yellow", "#5c5cff", "magenta", "cyan", "white",
    };
    if (index >= 0 && index < 16)
        return basic[index];
    if (index == CURSOR_COLOR)
        return "#cccccc";
    if (index == CURSOR_REVERSE_COLOR)
        return "#555555";
    return nullptr;
}

// A failure leaves nothing behind and answers 1.
int fontopen(LoadedFont *font, FcPattern *pattern)
{
    // Substitution edits the pattern, and fontsload goes on using the caller's for the other
    // styles, so a copy is worked on.
    FcPattern *configured = FcPatternDuplicate(pattern);
    if (configured == nullptr)
        return 1;
    FcConfigSubstitute(nullptr, configured, FcMatchPattern);
    XftDefaultSubstitute(xw.display, xw.screen, configured);
    FcResult result;
    FcPattern *match = FcFontMatch(nullptr, configured, &result);
    if (match == nullptr) {
        FcPatternDestroy(configured);
        return 1;
    }
    // On success the opened font takes over match; on failure it must still be destroyed here.
    XftFont *opened = XftFontOpenPattern(xw.display, match);
    if (opened == nullptr) {
        FcPatternDestroy(configured);
        FcPatternDestroy(match);
        return 1;
    }

    int wanted, have;
    font->badslant = 0;
    font->badweight = 0;
    // The caller's pattern is consulted, not the substituted copy, so only a slant that was asked
    // for is checked. A greater slant is accepted, so an oblique face passes for italic.
    if (XftPatternGetInteger(pattern, "slant", 0, &wanted) == XftResultMatch) {
        if (XftPatternGetInteger(opened->pattern, "slant", 0, &have) != XftResultMatch || have < wanted) {
            font->badslant = 1;
            fputs("font slant does not match\n", stderr);
        }
    }
    if (XftPatternGetInteger(pattern, "weight", 0, &wanted) == XftResultMatch) {
        if (XftPatternGetInteger(opened->pattern, "weight", 0, &have) != XftResultMatch || have != wanted) {
            font->badweight = 1;
            fputs("font weight does not match\n", stderr);
        }
    }

    static const char ascii[] =
        " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    // Measured in pieces: the advance of all 95 at a large size would not fit
    // the 16 bits of one measurement.
    long advance = 0;
    for (int start = 0; start < 95; start += 19) {
        XGlyphInfo extents;
        XftTextExtentsUtf8(xw.display, opened, reinterpret_cast<const FcChar8 *>(ascii + start), 19, &extents);
        advance += extents.xOff;
    }
    // A face drawn at size 0 has cells of no size: nothing can be laid out in it.
    if (advance <= 0 || opened->ascent + opened->descent <= 0) {
        // Closing the font releases match too, which leaves only the configured copy to free.
        XftFontClose(xw.display, opened);
        FcPatternDestroy(configured);
        return 1;
    }
    font->ascent = opened->ascent;
    font->descent = opened->descent;
    font->height = font->ascent + font->descent;
    // Average advance, rounded up so that glyphs are not squeezed: a total of 761 gives 855 / 95 =
    // 9, not 8.
    font->width = static_cast<int>((advance + 94) / 95);
    font->lbearing = 0;
    font->rbearing = opened->max_advance_width;
    font->match = opened;
    font->set = nullptr;
    font->pattern = configured;
    return 0;
}

// The font must be loaded again before it is drawn with. The set exists only if a character was
// once missing from the main font.
void fontclose(LoadedFont *font)
{
    XftFontClose(xw.display, font->match);
    FcPatternDestroy(font->pattern);
    if (font->set != nullptr)
        FcFontSetDestroy(font->set);
    font->match = nullptr;
    font->pattern = nullptr;
    font->set = nullptr;
}

void fontopenstyle(LoadedFont *font, FcPattern *pattern, const char *text)
{
    if (fontopen(font, pattern) != 0)
        failexit("can't open font %s\n", text);
}

// Asks fontconfig for a font of the style that has the code point. When no
// font can be had the main font answers, so the character is still drawn.
GlyphAnswer fallbackfind(LoadedFont *font, int style, uint32_t codepoint)
{
    // A font opened for another character may have this one too, which spares a search and one
    // more open font.
    for (const FallbackFont &fallback : fallbacks) {
        if (fallback.style != style)
            continue;
        FT_UInt glyph = XftCharIndex(xw.display, fallback.font, codepoint);
        if (glyph != 0)
            return {fallback.font, glyph};
    }

    FcResult result;
    if (font->set == nullptr)
        font->set = FcFontSort(nullptr, font->pattern, FcTrue, nullptr, &result);
    // Glyph 0 is the font's own mark for a missing character.
    GlyphAnswer answer {font->match, 0};
    if (font->set == nullptr)
        return answer;
    FcFontSet *sets[] = {font->set};
    // A copy again, because the stored pattern serves later searches for other characters.
    FcPattern *wanted = FcPatternDuplicate(font->pattern);
    FcCharSet *charset = FcCharSetCreate();
    FcCharSetAddChar(charset, codepoint);
    FcPatternAddCharSet(wanted, FC_CHARSET, charset);
    FcPatternAddBool(wanted, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcPattern *match = FcFontSetMatch(nullptr, sets, 1, wanted, &result);
    FcPatternDestroy(wanted);
    FcCharSetDestroy(charset);
    XftFont *opened = match != nullptr ? XftFontOpenPattern(xw.display, match) : nullptr;
    if (opened == nullptr) {
        if (match != nullptr)
            FcPatternDestroy(match);
        fprintf(stderr, "XftFontOpenPattern failed seeking fallback font: %s\n", strerror(errno));
        // glyphfor stores this answer as well, so the failed search is not repeated for the same
        // character and style until the fonts are reloaded.
        return answer;
    }
    if (fallbacks.size() == fallbacks.capacity())
        fallbacks.reserve(fallbacks.size() + 16);
    fallbacks.push_back({opened, style, codepoint});
    // The best match may still lack the character; its index is then 0.
    return {opened, XftCharIndex(xw.display, opened, codepoint)};
}

// Tries the main font, then the stored answers, and only then the slow search, whose result is
// stored whatever it was.
GlyphAnswer glyphfor(LoadedFont *font, int style, uint32_t codepoint)
{
    FT_UInt glyph = XftCharIndex(xw.display, font->match, codepoint);
    if (glyph != 0)
        return {font->match, glyph};
    uint64_t key = static_cast<uint64_t>(codepoint) << 2 | style;
    auto known = fallbackindex.find(key);
    if (known != fallbackindex.end())
        return known->second;
    GlyphAnswer answer = fallbackfind(font, style, codepoint);
    fallbackindex.emplace(key, answer);
    return answer;
}

// Returns nonzero on success, the reverse of fontopen and paletteset. A null name asks for the
// built-in colour of that index.
int colorentry(int index, const char *name, XftColor *out)
{
    if (name == nullptr && index >= 16 && index <= 255) {
        XRenderColor value;
        value.alpha = 0xFFFF;
        // A cube of six levels per channel. Index 110 gives k = 94, hence levels 2, 3 and 4, which
        // become 0x8787, 0xAFAF and 0xD7D7.
        if (index < 232) {
            int k = index - 16;
            auto level = [](int l) -> unsigned short { return l == 0 ? 0 : 0x3737 + 0x2828 * l; };
            value.red = level(k / 36 % 6);
            value.green = level(k / 6 % 6);
            value.blue = level(k % 6);
        } else {
            // A grey ramp from 0x0808 at 232 to 0xEEEE at 255.
            value.red = value.green = value.blue = 0x0808 + 0x0A0A * (index - 232);
        }
        return XftColorAllocValue(xw.display, xw.visual, xw.colormap, &value, out);
    }
    if (name == nullptr)
        name = colorname(index);
    return XftColorAllocName(xw.display, xw.visual, xw.colormap, name, out);
}

// A direct colour is built in the caller's storage, which must outlive the returned pointer. Other
// references yield the address of the palette entry itself, by which paintrun recognises the
// default colours. An index beyond the palette becomes the default foreground.
XftColor *colorref(ColorRef ref, XftColor *direct)
{
    if (ref >= COLOR_DIRECT) {
        XRenderColor value;
        value.alpha = 0xFFFF;
        value.red = (ref >> 16 & 0xFF) << 8;
        value.green = (ref >> 8 & 0xFF) << 8;
        value.blue = (ref & 0xFF) << 8;
        XftColorAllocValue(xw.display, xw.visual, xw.colormap, &value, direct);
        return direct;
    }
    return &palette[ref < PALETTE_SIZE ? ref : DEFAULT_FG];
}

XftColor *colorderived(const XftColor *from, XftColor *out, bool invert)
{
    XRenderColor value;
    value.alpha = from->color.alpha;
    if (invert) {
        value.red = ~from->color.red;
        value.green = ~from->color.green;
        value.blue = ~from->color.blue;
    } else {
        value.red = from->color.red / 2;
        value.green = from->color.green / 2;
        value.blue = from->color.blue / 2;
    }
    XftColorAllocValue(xw.display, xw.visual, xw.colormap, &value, out);
    return out;
}

// The style number is returned as well because fallback fonts are looked up by it.
LoadedFont *fontforattrs(CellAttr attrs, int *style)
{
    bool bold = attrs & ATTR_BOLD, italic = attrs & ATTR_ITALIC;
    *style = bold && italic ? STYLE_BOLDITALIC : italic ? STYLE_ITALIC : bold ? STYLE_BOLD : STYLE_REGULAR;
    return &fonts[*style];
}

// Writes one spec for each cell that is not a bare wide tail and returns how many, so specs needs
// room for n. The y of a spec is the baseline, not the top of the cell.
int layoutglyphs(XftGlyphFontSpec *specs, const Cell *cells, int n, int col, int row)
{
    int x = BORDER + col * xw.cellwidth;
    int y = 0, advance = 0, style = 0, count = 0;
    int previous = -1;
    LoadedFont *font = nullptr;
    for (int i = 0; i < n; i++) {
        const Cell &cell = cells[i];
        // paintline skips cells by the same test; if the two differed, its glyph counts would no
        // longer match the specs.
        if (cell.attrs == ATTR_WIDETAIL)
            continue;
        if (cell.attrs != previous) {
            previous = cell.attrs;
            font = fontforattrs(cell.attrs, &style);
            // A wide character moves two columns on, which covers the tail skipped above.
            advance = xw.cellwidth * (cell.attrs & ATTR_WIDE ? 2 : 1);
            y = BORDER + row * xw.cellheight + font->ascent;
        }
        // A cell without a character draws as a blank.
        uint32_t codepoint = cell.codepoint != 0 ? cell.codepoint : ' ';
        GlyphAnswer answer = glyphfor(font, style, codepoint);
        // A fallback glyph keeps the baseline and advance of the main font, so the grid holds
        // whatever its own metrics are.
        specs[count].font = answer.font;
        specs[count].glyph = answer.glyph;
        specs[count].x = x;
        specs[count].y = y;
        count++;
        x += advance;
    }
    return count;
}

// Paints one run whose glyphs share attributes and colours, and so are all wide or all narrow. The
// colour steps depend on their order: replacement and brightening pick the reference, then come
// screen reversal, dimming, the cell's own reversal and finally hiding. base is a copy, so the
// caller's cell stays unchanged.
void paintrun(const XftGlyphFontSpec *specs, Cell base, int count, int col, int row)
{
    int x = BORDER + col * xw.cellwidth;
    int y = BORDER + row * xw.cellheight;
    int width = count * xw.cellwidth * (base.attrs & ATTR_WIDE ? 2 : 1);
    bool bold = base.attrs & ATTR_BOLD, italic = base.attrs & ATTR_ITALIC;
    bool faint = base.attrs & ATTR_FAINT;
    XftColor directfg, directbg, derivedfg, derivedbg, faintfg;
    XftColor *fg, *bg;

    // The style has no true face, so a colour marks it.
    if ((bold && italic && (fonts[STYLE_BOLDITALIC].badslant || fonts[STYLE_BOLDITALIC].badweight)) ||
        (italic && fonts[STYLE_ITALIC].badslant) || (bold && fonts[STYLE_BOLD].badweight))
        base.fg = FALLBACK_DEFAULT_FG;
    // Bold text in one of the eight basic colours takes its bright twin.
    if (bold && !faint && base.fg <= 7)
        base.fg += 8;
    fg = colorref(base.fg, &directfg);
    bg = colorref(base.bg, &directbg);

    // With the screen reversed the two defaults trade places, while other colours are inverted.
    if (winflags & WF_REVERSE) {
        fg = fg == &palette[DEFAULT_FG] ? &palette[DEFAULT_BG] : colorderived(fg, &derivedfg, true);
        bg = bg == &palette[DEFAULT_BG] ? &palette[DEFAULT_FG] : colorderived(bg, &derivedbg, true);
    }
    // Dimmed before the swap below, so in reversed faint text it is the background that is dimmed.
    // Bold and faint together neither brighten nor dim.
    if (faint && !bold)
        fg = colorderived(fg, &faintfg, false);
    if (base.attrs & ATTR_REVERSE) {
        XftColor *swap = fg;
        fg = bg;
        bg = swap;
    }
    // Must follow the swap, so that the text takes the background really painted. Underline and
    // strike use fg too and vanish with it.
    if (((base.attrs & ATTR_BLINK) && (winflags & WF_BLINKPHASE)) || (base.attrs & ATTR_INVISIBLE))
        fg = bg;

    // The border around the text area is cleaned next to the cells drawn.
    bool lastrow = y + xw.cellheight >= BORDER + xw.textheight;
    // In the first and last rows the side strips reach the window's edge, which covers the
    // corners.
    int top = row == 0 ? 0 : y;
    int bottom = lastrow ? xw.height : y + xw.cellheight;
    if (col == 0)
        paintrect(0, top, BORDER, bottom);
    if (x + width >= BORDER + xw.textwidth)
        paintrect(x + width, top, xw.width, bottom);
    if (row == 0)
        paintrect(x, 0, x + width, BORDER);
    if (lastrow)
        paintrect(x, y + xw.cellheight, x + width, xw.height);

    XftDrawRect(xw.draw, bg, x, y, width, xw.cellheight);
    // Keeps glyphs larger than their cells from spilling into neighbours that may not be repainted
    // in this frame.
    XRectangle clip = {0, 0, static_cast<unsigned short>(width), static_cast<unsigned short>(xw.cellheight)};
    XftDrawSetClipRectangles(xw.draw, x, y, &clip, 1);
    XftDrawGlyphFontSpec(xw.draw, fg, specs, count);
    int ascent = fonts[STYLE_REGULAR].ascent;
    // Both lines are placed from the regular font, so they keep their height across styles: with
    // an ascent of 12 the underline is 13 pixels down and the strike 8.
    if (base.attrs & ATTR_UNDERLINE)
        XftDrawRect(xw.draw, fg, x, y + ascent + 1, width, 1);
    if (base.attrs & ATTR_STRUCK)
        XftDrawRect(xw.draw, fg, x, y + 2 * ascent / 3, width, 1);
    // The draw target is shared, so a clip left on it would cut off later painting.
    XftDrawSetClip(xw.draw, nullptr);
}

void paintcell(Cell cell, int col, int row)
{
    XftGlyphFontSpec spec;
    int count = layoutglyphs(&spec, &cell, 1, col, row);
    paintrun(&spec, cell, count, col, row);
}

// Paints columns col1 up to but not including col2. The row is laid out once and then cut into
// runs, each a slice of the same specs; selection can be applied after layout because reversal
// changes neither font nor position.
void paintline(const Cell *line, int col1, int row, int col2)
{
    XftGlyphFontSpec *specs = xw.specs.data();
    layoutglyphs(specs, line + col1, col2 - col1, col1, row);
    Cell base {};
    int glyphs = 0, runstart = 0, runcol = col1;
    for (int col = col1; col < col2; col++) {
        Cell cell = line[col];
        if (cell.attrs == ATTR_WIDETAIL)
            continue;
        // Toggled rather than set, so selected text that was already reversed still stands out.
        if (spanhas(col, row))
            cell.attrs ^= ATTR_REVERSE;
        // A run is open while glyphs is past runstart. For three narrow cells coloured A A B, the
        // third finds glyphs 2 and runstart 0, so two glyphs are painted and a new run starts at
        // glyph 2.
        if (glyphs > runstart && (cell.attrs != base.attrs || cell.fg != base.fg || cell.bg != base.bg)) {
            paintrun(specs + runstart, base, glyphs - runstart, runcol, row);
            runstart = glyphs;
        }
        if (glyphs == runstart) {
            base = cell;
            // Kept apart from the glyph index, since a wide character is one glyph over two
            // columns: after one at column 0, the next run starts at glyph 1 but column 2.
            runcol = col;
        }
        glyphs++;
    }
    if (glyphs > runstart)
        paintrun(specs + runstart, base, glyphs - runstart, runcol, row);
}

// Repaints the cell the cursor was on before anything else, so the old cursor is removed even when
// the new one is hidden.
void paintcursor(int col, int row, Cell cell, int oldcol, int oldrow, Cell oldcell)
{
    if (spanhas(oldcol, oldrow))
        oldcell.attrs ^= ATTR_REVERSE;
    paintcell(oldcell, oldcol, oldrow);
    if (winflags & WF_HIDECURSOR)
        return;

    bool selected = spanhas(col, row);
    // Drops blinking, invisible, faint and reverse, which would hide the cursor or alter its
    // colours.
    cell.attrs &= ATTR_BOLD | ATTR_ITALIC | ATTR_UNDERLINE | ATTR_STRUCK | ATTR_WIDE;
    XftColor drawcolor;
    // paintrun will invert both colours and then swap them, so here fg becomes the block and bg
    // the character.
    if (winflags & WF_REVERSE) {
        cell.attrs |= ATTR_REVERSE;
        cell.bg = DEFAULT_FG;
        drawcolor = palette[selected ? CURSOR_COLOR : CURSOR_REVERSE_COLOR];
        cell.fg = selected ? CURSOR_REVERSE_COLOR : CURSOR_COLOR;
    } else {
        cell.fg = selected ? DEFAULT_FG : DEFAULT_BG;
        cell.bg = selected ? CURSOR_REVERSE_COLOR : CURSOR_COLOR;
        drawcolor = palette[cell.bg];
    }

    int x = BORDER + col * xw.cellwidth, y = BORDER + row * xw.cellheight;
    int cw = xw.cellwidth, ch = xw.cellheight;
    // Without focus the cursor is a hollow box, whatever its style; the character inside stays as
    // the row painted it.
    if (!(winflags & WF_FOCUSED)) {
        XftDrawRect(xw.draw, &drawcolor, x, y, cw - 1, 1);
        XftDrawRect(xw.draw, &drawcolor, x, y, 1, ch - 1);
        XftDrawRect(xw.draw, &drawcolor, x + cw - 1, y, 1, ch);
        XftDrawRect(xw.draw, &drawcolor, x, y + ch - 1, cw, 1);
        return;
    }
    // Neighbouring numbers share a shape: block, underline, then bar. Style 7 puts a fixed
    // character in place of the cell's own, and other values draw no cursor.
    switch (xw.cursorstyle) {
    case 0:
    case 1:
    case 2:
        paintcell(cell, col, row);
        break;
    case 3:
    case 4:
        XftDrawRect(xw.draw, &drawcolor, x, y + ch - CURSOR_THICKNESS, cw, CURSOR_THICKNESS);
        break;
    case 5:
    case 6:
        XftDrawRect(xw.draw, &drawcolor, x, y, CURSOR_THICKNESS, ch);
        break;
    case 7:
        cell.codepoint = 0x2603;
        paintcell(cell, col, row);
        break;
    }
}

void paintfinish()
{
    // The whole buffer is copied though only some rows were repainted, because it still holds the
    // others from earlier frames.
    XCopyArea(xw.display, xw.buffer, xw.window, xw.gc, 0, 0, xw.width, xw.height, 0, 0);
    XSetForeground(xw.display, xw.gc, palette[winflags & WF_REVERSE ? DEFAULT_FG : DEFAULT_BG].pixel);
}

} // namespace

// text is an X font name if it starts with a dash, otherwise a fontconfig one. A size above 1
// replaces the size in it; otherwise the pattern's pixel size is used, then its point size, then
// 12 pixels.
void fontsload(const char *text, double size)
{
    FcPattern *pattern = text[0] == '-' ? XftXlfdParse(text, False, False)
                                        : FcNameParse(reinterpret_cast<const FcChar8 *>(text));
    if (pattern == nullptr)
        failexit("can't open font %s\n", text);

    double pixels;
    if (size > 1) {
        // Both sizes are removed, or the old one would remain beside the new.
        FcPatternDel(pattern, FC_PIXEL_SIZE);
        FcPatternDel(pattern, FC_SIZE);
        FcPatternAddDouble(pattern, FC_PIXEL_SIZE, size);
        usedfontsize = size;
    } else if (FcPatternGetDouble(pattern, FC_PIXEL_SIZE, 0, &pixels) == FcResultMatch) {
        usedfontsize = pixels;
    } else if (FcPatternGetDouble(pattern, FC_SIZE, 0, &pixels) != FcResultMatch) {
        FcPatternAddDouble(pattern, FC_PIXEL_SIZE, 12);
        usedfontsize = 12;
    } else {
        // Points become pixels only when a font is matched, so the size is read back from the
        // regular font below.
        usedfontsize = -1;
    }
    // Zoom-reset returns to the size lumo started with, so only the first
    // load decides it.
    bool first = !fontsloaded;
    if (first)
        defaultfontsize = usedfontsize;

    fontopenstyle(&fonts[STYLE_REGULAR], pattern, text);
    if (usedfontsize < 0) {
        if (FcPatternGetDouble(fonts[STYLE_REGULAR].match->pattern, FC_PIXEL_SIZE, 0, &pixels) == FcResultMatch)
            usedfontsize = pixels;
        // The value saved above was still the -1 marker.
        if (first && size == 0)
            defaultfontsize = usedfontsize;
    }
    fontsloaded = true;
    // The regular font sets the grid, and the other styles are drawn into it whatever their own
    // widths.
    xw.cellwidth = fonts[STYLE_REGULAR].width;
    xw.cellheight = fonts[STYLE_REGULAR].height;

    // The one pattern is edited step by step, so the order matters: italic, then bold added for
    // bold italic, then the slant taken back for bold.
    FcPatternDel(pattern, FC_SLANT);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ITALIC);
    fontopenstyle(&fonts[STYLE_ITALIC], pattern, text);
    FcPatternDel(pattern, FC_WEIGHT);
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    fontopenstyle(&fonts[STYLE_BOLDITALIC], pattern, text);
    FcPatternDel(pattern, FC_SLANT);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    fontopenstyle(&fonts[STYLE_BOLD], pattern, text);
    FcPatternDestroy(pattern);
}

// Glyph answers hold pointers to the fonts closed here, so both caches are emptied before anything
// is drawn. The new cell size must be known before pixresize and the repaint.
void zoomto(double size)
{
    for (const FallbackFont &fallback : fallbacks)
        XftFontClose(xw.display, fallback.font);
    fallbacks.clear();
    fallbackindex.clear();
    for (LoadedFont &font : fonts)
        fontclose(&font);
    fontsload(fontpattern, size);
    pixresize(0, 0);
    drawall();
    sethints();
}

// Does nothing while no default size is known.
void zoomdefault()
{
    if (defaultfontsize > 0)
        zoomto(defaultfontsize);
}

void zoomstep(double delta)
{
    zoomto(usedfontsize + delta);
}

void paletteload()
{
    // On the first call the entries hold no allocated colours to free. Later calls also undo what
    // paletteset changed.
    if (paletteloaded) {
        for (XftColor &color : palette)
            XftColorFree(xw.display, xw.visual, xw.colormap, &color);
    }
    paletteloaded = true;
    for (int index = 0; index < PALETTE_SIZE; index++) {
        if (colorentry(index, nullptr, &palette[index]))
            continue;
        if (colorname(index) != nullptr)
            failexit("could not allocate color '%s'\n", colorname(index));
        failexit("could not allocate color %d\n", index);
    }
}

// Returns 0 on success and 1 for a bad index or colour. A null name restores the built-in colour.
int paletteset(int index, const char *name)
{
    if (index < 0 || index >= PALETTE_SIZE)
        return 1;
    XftColor color;
    if (!colorentry(index, name, &color))
        return 1;
    // Freed only once the new colour exists, so a name that fails leaves the entry as it was.
    XftColorFree(xw.display, xw.visual, xw.colormap, &palette[index]);
    palette[index] = color;
    return 0;
}

// x2 and y2 lie just outside the rectangle. The fill is the default background, or the default
// foreground when the screen is reversed.
void paintrect(int x1, int y1, int x2, int y2)
{
    XftDrawRect(xw.draw, &palette[winflags & WF_REVERSE ? DEFAULT_FG : DEFAULT_BG], x1, y1, x2 - x1, y2 - y1);
}

void drawframe()
{
    // The dirty marks stay set, so the rows are still painted by a later call.
    if (!paintready())
        return;
    int cx = term.cursor.col, cy = term.cursor.row;
    // The screen may have shrunk since the last frame, which would put the old cursor position
    // outside it.
    int ocx = std::clamp(term.lastdrawncol, 0, term.cols - 1);
    int ocy = std::clamp(term.lastdrawnrow, 0, term.rows - 1);
    // On the second half of a wide character the cursor moves to the first, where the glyph is.
    if (ocx > 0 && (term.screen[ocy][ocx].attrs & ATTR_WIDETAIL))
        ocx--;
    if (cx > 0 && (term.screen[cy][cx].attrs & ATTR_WIDETAIL))
        cx--;

    for (int row = 0; row < term.rows; row++) {
        if (!term.dirty[row])
            continue;
        term.dirty[row] = 0;
        paintline(viewline(row), 0, row, term.cols);
    }
    // While the view is scrolled back no cursor is drawn.
    if (term.history.offset == 0)
        paintcursor(cx, cy, term.screen[cy][cx], ocx, ocy, term.screen[ocy][ocx]);
    // Saved even when no cursor was painted, and after the step back from a wide tail.
    term.lastdrawncol = cx;
    term.lastdrawnrow = cy;
    paintfinish();
    if (ocx != cx || ocy != cy)
        imspot(cx, cy);
}

// Needed when every row is stale, as after a zoom, since drawframe skips rows not marked dirty.
void drawall()
{
    markalldirty();
    drawframe();
}
