#pragma once

#include <QFile>
#include <QString>

// Stands in for KDE's kwriteconfig5: applies each call to $XDG_CONFIG_HOME/<file> in KConfig's
// key=value syntax, so that the real parser reads back what was written. Steered by the
// environment it starts with:
//   FAKE_KWRITECONFIG_LOG   appends the argument vector, \x1f-separated, one call per line
//   FAKE_KWRITECONFIG_PIDS  appends its process id
//   FAKE_KWRITECONFIG_GATE  waits (at most 60 s) until this file exists before writing
//   FAKE_KWRITECONFIG_DELAY sleeps this many seconds before writing
//   FAKE_KWRITECONFIG_FAIL  exits with 3 without writing
// The system interpreter without site packages starts in a few milliseconds; a python3 found on
// PATH may be a version manager's shim that takes ten times as long per write.
inline const char* const kFakeKwriteconfig = R"(#!/usr/bin/python3 -S
import configparser, os, sys, time
env = os.environ
if env.get("FAKE_KWRITECONFIG_PIDS"):
    with open(env["FAKE_KWRITECONFIG_PIDS"], "a") as f:
        f.write("%d\n" % os.getpid())
if env.get("FAKE_KWRITECONFIG_LOG"):
    with open(env["FAKE_KWRITECONFIG_LOG"], "a") as log:
        log.write("\x1f".join(sys.argv[1:]) + "\n")
gate = env.get("FAKE_KWRITECONFIG_GATE")
for _ in range(3000):
    if not gate or os.path.exists(gate):
        break
    time.sleep(0.02)
time.sleep(float(env.get("FAKE_KWRITECONFIG_DELAY", "0")))
if env.get("FAKE_KWRITECONFIG_FAIL"):
    sys.exit(3)
a = sys.argv[1:]
assert a[0] == "--file" and a[2] == "--group" and a[4] == "--key" and len(a) == 7
path = os.path.join(env["XDG_CONFIG_HOME"], a[1])
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(path)
if not c.has_section(a[3]):
    c.add_section(a[3])
if a[6] == "--delete":
    c.remove_option(a[3], a[5])
else:
    c.set(a[3], a[5], a[6])
with open(path, "w") as f:
    c.write(f, space_around_delimiters=False)
)";

// Writes the stand-in to `path`, executable.
inline bool installFakeKwriteconfig(const QString& path) {
    QFile tool(path);
    if (!tool.open(QIODevice::WriteOnly) || tool.write(kFakeKwriteconfig) < 0) return false;
    tool.close();
    return tool.setPermissions(tool.permissions() | QFile::ExeOwner);
}
