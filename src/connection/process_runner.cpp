/*
 * Builds a QProcess owned by the caller's object and returns it unstarted; a single runner without
 * state of its own, created at the first standard() call, serves the whole process.
 */
#include "connection/process_runner.h"

#include <QProcess>

#include "platform/os_processes.h"

namespace {

class QProcessRunner final : public ProcessRunner {
  public:
    QProcess* create(const QString& program, const QStringList& arguments,
                     QObject* owner) override {
        auto* p = new QProcess(owner);
        p->setProgram(program);
        p->setArguments(arguments);
        // A core never outlives the client, even one killed outright.
        OsProcesses::endWithThisProgram(*p);
        return p;
    }
};

}  // namespace

ProcessRunner& ProcessRunner::standard() {
    static QProcessRunner runner;
    return runner;
}
