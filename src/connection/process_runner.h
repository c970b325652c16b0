#pragma once

#include <QString>
#include <QStringList>

class QObject;
class QProcess;

// Makes the child processes of the cores, so that tests can stand a fake core in.
class ProcessRunner {
  public:
    virtual ~ProcessRunner() = default;
    // A process for `program` with the argument vector `arguments` (no shell; the program's
    // environment and working directory are inherited), owned by `owner`, not yet started: the
    // caller connects its signals first and then calls start().
    virtual QProcess* create(const QString& program, const QStringList& arguments,
                             QObject* owner) = 0;

    static ProcessRunner& standard();
};
