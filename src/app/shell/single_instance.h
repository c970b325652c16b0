#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running client per user. The first start listens on a per-user local socket; a later
// start finds it, asks it to come to the front and ends.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // `name` is the socket's name or full path; empty picks the per-user default.
    explicit SingleInstance(const QString& name = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // The default socket: inside the user's private runtime directory where there is one,
    // else a name carrying the user's home folder.
    static QString defaultName();

    // Claims the name. False when another instance already holds it: that instance has then
    // been asked to show its window, unless `askToShow` is false (a start at login finding the
    // program already running leaves its window as it is). `timeoutMs` bounds each socket wait.
    bool claim(int timeoutMs = 2000, bool askToShow = true);
    bool isPrimary() const;
    QString name() const { return m_name; }

  signals:
    // Another start of the program asked this one to show itself.
    void activationRequested();

  private:
    bool tellRunning(int timeoutMs, bool askToShow);
    bool listen();
    bool leadsHere();
    void onConnection();

    QString m_name;
    QLocalServer* m_server = nullptr;
};
