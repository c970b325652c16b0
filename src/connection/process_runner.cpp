#include "connection/process_runner.h"

#include <QProcess>

#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace {

class QProcessRunner final : public ProcessRunner {
  public:
    QProcess* create(const QString& program, const QStringList& arguments,
                     QObject* owner) override {
        auto* p = new QProcess(owner);
        p->setProgram(program);
        p->setArguments(arguments);
#ifdef Q_OS_LINUX
        // A core never outlives the client, even one killed outright: the kernel sends it
        // SIGTERM when we go. Runs in the child between fork and exec; a parent that died in
        // between is caught by comparing the parent id.
        const pid_t parent = ::getpid();
        p->setChildProcessModifier([parent] {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(1);
        });
#endif
        return p;
    }
};

}  // namespace

ProcessRunner& ProcessRunner::standard() {
    static QProcessRunner runner;
    return runner;
}
