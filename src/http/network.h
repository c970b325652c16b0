#pragma once

class QNetworkAccessManager;

namespace Network {
// The one long-lived network manager of the program.
QNetworkAccessManager& manager();
}  // namespace Network
