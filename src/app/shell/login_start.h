#pragma once

#include <QStringList>

class HomeState;

// Starting at the user's login: the one argument the program takes, and "Connect at start".
namespace LoginStart {

// Whether the command line has --minimized (the autostart entry's): start hidden in the tray,
// or minimised where there is no tray. Any other argument is named on stderr and ignored.
bool minimizedRequested(const QStringList& arguments);

// "Connect at start", once start-up is done: the last line in the last mode, through the
// controller as a tap on connect would. Only when it is on, signed in, a line is remembered and
// nothing is under way; says whether it connected. The remembered line is not checked against
// the list: the service answers for a line it no longer has.
bool connectIfWanted(HomeState& home);

}  // namespace LoginStart
