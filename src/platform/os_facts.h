#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the shared system information and device id (system_info.cpp) take from the running
// system: one implementation per OS, in <os>/<os>_platform.cpp.
namespace OsFacts {

QString userName();      // the account this program runs as
QString osVersion();     // as the system reports it
QByteArray machineId();  // this machine's stable id as the system keeps it; empty when none
// As SystemInfo::desktopFacts().
QStringList desktopFacts();

}  // namespace OsFacts
