#pragma once

class QAbstractButton;

// Marks a checkable button whose click picks it (a line row, a settings option) as one choice
// among several for screen readers: a radio button whose default action is the click, instead
// of a check box whose "Toggle" would flip the mark without choosing anything.
void exposeAsChoice(QAbstractButton* button);
