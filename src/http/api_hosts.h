#pragma once

#include <QString>
#include <QStringList>

// The API base URLs and the stored position among them.
namespace ApiHosts {

// The six base URLs built from the deployment's three host names.
QStringList list();
// Base URL at the stored position; stores 0 when absent, position 0 when out of range.
QString current();
// Moves to the next base URL (wrapping) after a request that got no response at all.
QString next();

}  // namespace ApiHosts
