#pragma once

#include <QAccessible>

// Adds `factory` to the ones QAccessible asks for interfaces, once however often it is called:
// each custom-drawn control installs its own on first use.
void installAccessibleFactory(QAccessible::InterfaceFactory factory);
