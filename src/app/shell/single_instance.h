#pragma once

#include <QObject>
#include <QString>

#ifdef Q_OS_UNIX
#include <memory>
#include <vector>

class QSocketNotifier;
#else
class QLocalServer;
#endif

// One running client per user. The first start listens on a per-user local socket; a later
// start finds it, asks it to come to the front and ends.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // `name` is the socket's name or full path; empty picks the per-user default.
    explicit SingleInstance(const QString& name = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // The default socket: inside the user's private runtime directory where there is one,
    // else a name carrying the user's id.
    static QString defaultName();

    // Claims the name. False when another instance already holds it: that instance has then
    // been asked to show its window. `timeoutMs` bounds each socket wait.
    bool claim(int timeoutMs = 2000);
    bool isPrimary() const;
    QString name() const { return m_name; }

  signals:
    // Another start of the program asked this one to show itself.
    void activationRequested();

  private:
    bool tellRunning(int timeoutMs);
    bool listen();
    bool removeLeftover();

    QString m_name;
#ifdef Q_OS_UNIX
    // Plain sockets rather than QLocalServer: the claim comes before the window, and QtNetwork
    // is only loaded after the first frame.
    struct Peer;
    void acceptPending();
    void serve(Peer* peer);
    void drop(Peer* peer);

    QString m_path;  // m_name made absolute, as QLocalServer resolves it
    int m_fd = -1;
    QSocketNotifier* m_listener = nullptr;
    // The socket file this instance made, so that it removes that one only.
    quint64 m_dev = 0;
    quint64 m_ino = 0;
    std::vector<std::unique_ptr<Peer>> m_peers;
#else
    void onConnection();

    QLocalServer* m_server = nullptr;
#endif
};
