#pragma once

#include <QObject>
#include <functional>

// Turns SIGTERM, SIGINT, SIGHUP and SIGQUIT into an orderly quit on the UI thread (through
// QuitRequests): `onSignal` (by default QCoreApplication::exit) runs from the event loop, so
// aboutToQuit and every clean-up after it still run.
class QuitSignals : public QObject {
    Q_OBJECT
  public:
    explicit QuitSignals(std::function<void(int signal)> onSignal = {}, QObject* parent = nullptr);

    // Installs the handlers; false where the platform has no such signals or they could not all
    // be caught. They take their default action again when this object goes.
    bool install();

  private:
    std::function<void(int)> m_onSignal;
    bool m_listening = false;
};
