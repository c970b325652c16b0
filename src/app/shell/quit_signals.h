#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// Turns SIGTERM, SIGINT, SIGHUP and SIGQUIT into an orderly quit on the UI thread: the handler only
// writes the signal number to a pipe; a notifier on the other end runs `onSignal` (by default
// QCoreApplication::quit), so aboutToQuit and every clean-up after it still run.
class QuitSignals : public QObject {
    Q_OBJECT
  public:
    explicit QuitSignals(std::function<void(int signal)> onSignal = {}, QObject* parent = nullptr);
    ~QuitSignals() override;

    // Installs the handlers; false where the platform has no such signals or the pipe failed.
    bool install();

  private:
    void drain();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};
