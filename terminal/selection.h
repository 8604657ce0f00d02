// lumo's selection: one span of cells in view coordinates, snapped to words
// or wrapped lines, kept in step with scrolling, and its text as UTF-8.
#pragma once

#include <cstdint>

constexpr int SEL_IDLE = 0;  // no drag in progress
constexpr int SEL_EMPTY = 1; // button pressed, not yet extended
constexpr int SEL_READY = 2; // being extended

constexpr int SEL_REGULAR = 1;     // reading order from one cell to another
constexpr int SEL_RECTANGULAR = 2; // a block of columns

constexpr int SNAP_WORD = 1;
constexpr int SNAP_LINE = 2;

struct SpanPoint {
  int col;
  int row; // a view row
};

struct SelectionSpan {
  int mode;
  int type;
  int snap;
  SpanPoint begin; // normalised: begin.row <= end.row
  SpanPoint end;
  SpanPoint origin; // origin.col -1: no selection
  SpanPoint current;
  bool altscreen; // the alternate grid was shown when it began
};

extern SelectionSpan sel;

void spaninit();
bool spanhas(int col, int row);
void spandrop();
void spanbegin(int col, int row, int snap);
void spanextend(int col, int row, int type, int done);
void spannorm();
void spansnap(int *col, int *row, int direction);
void spanscroll(int top, int n);
// The selected text, NUL-terminated, allocated with malloc (the caller frees it); null without a selection.
char *spantext();
