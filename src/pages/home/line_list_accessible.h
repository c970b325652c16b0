#pragma once

// Lets screen readers and UI automation see a LineList as a list whose children are one radio
// button per line (the rows are painted, not widgets): named after the line, checked for the
// selected line, focused for the keyboard's row, with a Press action that picks the line as a
// tap does. Called by LineList before it is first shown; installing twice does nothing.
void installLineListAccessible();
