#pragma once
// The program's unit of size (the navigation list's rows, the pages' buttons, boxes and edit
// lines): screen height / 11, 98 on a 1080-line screen and 98 without a screen; never less than
// seven characters of the desktop's font, so that a small screen, a large font or a scaled
// desktop (QT_SCALE_FACTOR=2) still shows a button's whole text.

int ControlWidth();
