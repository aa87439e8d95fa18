#pragma once
// The program's unit of size: screen height / 11 (the navigation list's rows, the pages'
// buttons, boxes and edit lines); 98 without a screen, as on a 1080-line one.

int ControlWidth();
