// What lumo's terminal core calls outward: the X front end fills the record,
// tests put recording fakes in it. An entry left null does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

// Window-side mode bits, held by the front end and changed through setwinflags.
typedef uint32_t WindowFlags;
constexpr WindowFlags WF_VISIBLE = 0x1;
constexpr WindowFlags WF_FOCUSED = 0x2;
constexpr WindowFlags WF_APPKEYPAD = 0x4;
constexpr WindowFlags WF_MOUSEBUTTON = 0x8;
constexpr WindowFlags WF_MOUSEMOTION = 0x10;
constexpr WindowFlags WF_REVERSE = 0x20;
constexpr WindowFlags WF_KBDLOCK = 0x40;
constexpr WindowFlags WF_HIDECURSOR = 0x80;
constexpr WindowFlags WF_APPCURSOR = 0x100;
constexpr WindowFlags WF_MOUSESGR = 0x200;
constexpr WindowFlags WF_8BITMETA = 0x400;
constexpr WindowFlags WF_BLINKPHASE = 0x800;
constexpr WindowFlags WF_FOCUSREPORT = 0x2000;
constexpr WindowFlags WF_MOUSEX10 = 0x4000;
constexpr WindowFlags WF_MOUSEMANY = 0x8000;
constexpr WindowFlags WF_BRACKETPASTE = 0x10000;
constexpr WindowFlags WF_NUMLOCK = 0x20000;

struct TerminalSeam {
  void (*setwinflags)(int set, WindowFlags bits);
  int (*cursorstyle)(int style); // 1 when refused (style above 7)
  void (*pointermotion)(int on);
  void (*titlewindow)(const char *text); // null text: the default title
  void (*titleicon)(const char *text);
  void (*ringbell)();
  void (*paletteload)();
  int (*paletteset)(int index, const char *name); // 1 when it failed; null name: the default
  void (*drawall)();
  // Input for the child; the core calls it only from flushanswers, never while it parses.
  void (*sendtochild)(const char *bytes, size_t n, int mayecho);
  void (*outwrite)(const char *bytes, size_t n); // the output copy file
  void (*report)(const char *text);              // error messages; null: standard error
};

extern TerminalSeam seam;

// Answers to the child are queued while the interpreter runs; the event loop
// writes them with flushanswers once feedbytes has returned, so writing to
// the child (which reads from it again) never runs inside a parse.
// A child that reads none of them keeps only the newest ANSWER_MAX bytes.
constexpr size_t ANSWER_MAX = 65536;
void queueanswer(const char *bytes, size_t n);
bool answerspending();
void flushanswers();
// Drops what is queued (tests, and a restart of the core).
void clearanswers();

// Printing to the output copy file through seam.outwrite.
void printline(int row);
void printall();
void printspan();
