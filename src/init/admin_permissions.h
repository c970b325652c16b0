#pragma once

#include <QList>
#include <QString>

#include "platform/platform.h"

// The command lines of the macOS tunnel-core privilege steps. The path is quoted for every
// layer it passes through, so that whatever the bundle path holds (spaces, quotes, backslashes,
// "$(...)") it stays one word and runs nothing else.
namespace AdminPermissionCommands {

// "ls -lh <path>": the long listing whose owner and group columns tell the state.
QString check(const QString& path);

// /usr/bin/osascript -e 'do shell script "<cmd>" with administrator privileges', where <cmd>
// gives the file to root:admin, makes it readable and executable by all, then sets the
// set-user-id and set-group-id bits, each step only after the one before succeeded.
QString grant(const QString& path);

// The inner shell command of grant(), before it is written into the AppleScript string.
QString grantShellCommand(const QString& path);

// Text as an AppleScript string literal, quotes included.
QString appleScriptString(const QString& text);

// Granted when the output of a command, its lines joined with line feeds, names "root",
// "admin" and "zrt".
bool isGranted(const QList<ShellResult>& results);

}  // namespace AdminPermissionCommands
