// Recording fakes of the terminal core's seam and helpers to drive the core
// and read its grid back as text.
#pragma once

#include <clocale>
#include <cstdio>
#include <string>

#include "core.h"

struct Recorder {
  std::string calls;   // seam calls in order, each "name(args);"
  std::string answers; // bytes sent to the child
  std::string reports; // error messages
  std::string output;  // the output copy
  int paletteresult = 0;
};

inline Recorder rec;

inline void fakewinflags(int set, WindowFlags bits)
{
  char text[64];
  snprintf(text, sizeof text, "setwinflags(%d,0x%x);", set, bits);
  rec.calls += text;
}
inline int fakecursorstyle(int style)
{
  rec.calls += "cursorstyle(" + std::to_string(style) + ");";
  return style > 7;
}
inline void fakepointermotion(int on)
{
  rec.calls += "pointermotion(" + std::to_string(on) + ");";
}
inline void faketitlewindow(const char *text)
{
  rec.calls += std::string("titlewindow(") + (text ? text : "null") + ");";
}
inline void faketitleicon(const char *text)
{
  rec.calls += std::string("titleicon(") + (text ? text : "null") + ");";
}
inline void fakeringbell()
{
  rec.calls += "ringbell();";
}
inline void fakepaletteload()
{
  rec.calls += "paletteload();";
}
inline int fakepaletteset(int index, const char *name)
{
  rec.calls += "paletteset(" + std::to_string(index) + "," + (name ? name : "null") + ");";
  return rec.paletteresult;
}
inline void fakedrawall()
{
  rec.calls += "drawall();";
}
inline void fakesendtochild(const char *bytes, size_t n, int mayecho)
{
  if (mayecho)
    rec.calls += "sendtochild(mayecho);";
  rec.answers.append(bytes, n);
}
inline void fakeoutwrite(const char *bytes, size_t n)
{
  rec.output.append(bytes, n);
}
inline void fakereport(const char *text)
{
  rec.reports += text;
}

// A fresh terminal of the given size with every seam entry recorded.
inline void startterminal(int cols, int rows)
{
  static bool localeset = false;
  if (!localeset) {
    setlocale(LC_CTYPE, "C.UTF-8");
    localeset = true;
  }
  seam = TerminalSeam{fakewinflags, fakecursorstyle, fakepointermotion, faketitlewindow, faketitleicon,
                      fakeringbell,  fakepaletteload, fakepaletteset,    fakedrawall,     fakesendtochild,
                      fakeoutwrite,  fakereport};
  ALT_SCREEN_ALLOWED = 1;
  clearanswers();
  spaninit();
  terminit(cols, rows);
  rec = Recorder{};
}

// Feeds the bytes whole, or one byte at a time keeping an incomplete
// character for the next read as the reader of the child does.
inline void feed(const std::string &bytes, bool bytewise = false, int showctrl = 0)
{
  if (!bytewise) {
    size_t used = feedbytes(bytes.data(), bytes.size(), showctrl);
    (void)used;
  } else {
    std::string kept;
    for (char b : bytes) {
      kept += b;
      size_t used = feedbytes(kept.data(), kept.size(), showctrl);
      kept.erase(0, used);
    }
  }
  flushanswers();
}

inline std::string linetext(const Cell *line)
{
  std::string text;
  for (int col = 0; col < term.cols; col++) {
    if (line[col].attrs & ATTR_WIDETAIL)
      continue;
    char bytes[4];
    text.append(bytes, utf8put(line[col].codepoint, bytes));
  }
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

// The screen as text: one line per row, trailing blanks dropped, trailing empty rows dropped.
inline std::string screentext()
{
  std::string text;
  for (int row = 0; row < term.rows; row++) {
    if (row)
      text += '\n';
    text += linetext(term.screen[row]);
  }
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

// The view (history included) as text, like screentext.
inline std::string viewtext()
{
  std::string text;
  for (int row = 0; row < term.rows; row++) {
    if (row)
      text += '\n';
    text += linetext(viewline(row));
  }
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

// The saved line k places back from the newest (0 is the newest).
inline std::string historytext(int k)
{
  return linetext(term.history.lines[(term.history.head - k + 2 * HISTORY_LINES) % HISTORY_LINES]);
}
