#pragma once

#include <QtGlobal>

class QNetworkAccessManager;

namespace Network {
// The one long-lived network manager of the program.
QNetworkAccessManager& manager();
// How many exchanges the manager has started in this run. A request is created synchronously
// by the code that sends it, so tests read this right after an action to know that nothing was
// sent, without waiting.
quint64 startedExchanges();
}  // namespace Network
