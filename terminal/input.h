// lumo's keyboard and mouse input, and the X selections it serves and pastes.
#pragma once

#include <X11/Xlib.h>
#include <cstdint>

// Event handlers of the loop (keys, buttons, pointer motion).
void onkey(XEvent *event);
void onpress(XEvent *event);
void onrelease(XEvent *event);
void onmotion(XEvent *event);

// Local actions of the shortcut tables.
void numlockkey();
void sendstrkey(const char *text);

// The X selections: PRIMARY with the mouse selection's text, CLIPBOARD as
// a copy of it; pasting either into the child.
void claimprimary(char *text, Time time); // takes ownership of text
void claimclipboard();
void pasteprimary();
void pasteclipboard();
void answerrequest(XEvent *event);
void readpaste(XEvent *event);
void onproperty(XEvent *event);
