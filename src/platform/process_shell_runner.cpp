/*
 * Runs command lines one after another as child processes and gives one ShellResult per line, in
 * the same order; a line that fails does not stop the next. run() walks a shared Chain through the
 * event loop, where the end of one process starts the next. runNow() blocks in a loop instead,
 * with a time limit that run() does not have.
 */
#include "platform/process_shell_runner.h"

#include <QPointer>
#include <QProcess>
#include <memory>

#include "base/debug_log.h"
#include "base/shell_words.h"

namespace {

QStringList outputLines(QProcess& p) {
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    // Splitting an empty text would give one empty line, not none. "a\nb\n" becomes {"a", "b"}.
    if (text.isEmpty()) return {};
    return text.split(QLatin1Char('\n'));
}

ShellResult resultOf(QProcess& p) {
    // An exit code means nothing after a crash, so -1 takes its place; the output so far is kept.
    if (p.exitStatus() != QProcess::NormalExit) return {-1, outputLines(p)};
    return {p.exitCode(), outputLines(p)};
}

// Lines are logged by program name only: their arguments may be private paths or names.
QProcess* prepare(const QString& line, QObject* parent) {
    const auto words = ShellWords::split(line);
    // first() needs at least one word. Callers turn the null into a default result, so results
    // stay in step with lines.
    if (!words || words->isEmpty()) {
        VLOG() << "shell runner: refused a line that is not a plain command";
        return nullptr;
    }
    auto* p = new QProcess(parent);
    p->setProgram(words->first());
    p->setArguments(words->mid(1));
    // A command that reads its input gets end-of-file at once instead of waiting.
    p->setStandardInputFile(QProcess::nullDevice());
    return p;
}

struct Chain {
    QStringList lines;
    QList<ShellResult> results;
    QPointer<QObject> context;
    ShellRunner::Done done;
};

void runNext(std::shared_ptr<Chain> chain) {
    if (!chain->context) return;
    // The number of results is also the index of the next line: with two lines, 0 and 1 run one
    // and 2 calls `done`. An empty list goes straight to `done`.
    if (chain->results.size() == chain->lines.size()) {
        chain->done(chain->results);
        return;
    }
    QProcess* p = prepare(chain->lines.at(chain->results.size()), chain->context);
    if (!p) {
        chain->results.append(ShellResult{});
        // Queued, so that many refused lines in a row do not nest calls.
        QMetaObject::invokeMethod(
            chain->context, [chain] { runNext(chain); }, Qt::QueuedConnection);
        return;
    }
    // Shared by both connections' copies of `finish`: a second answer for one line would shift the
    // later results.
    auto answered = std::make_shared<bool>(false);
    auto finish = [p, chain, answered](ShellResult r) {
        if (*answered) return;
        *answered = true;
        // Deferred because this runs inside a signal of `p` itself.
        p->deleteLater();
        chain->results.append(std::move(r));
        runNext(chain);
    };
    QObject::connect(p, &QProcess::finished, p, [p, finish] { finish(resultOf(*p)); });
    QObject::connect(p, &QProcess::errorOccurred, p, [p, finish](QProcess::ProcessError e) {
        // A crash also emits finished(), which gives the result; a failed start does not.
        if (e != QProcess::FailedToStart) return;
        VLOG() << "shell runner: cannot start" << p->program() << p->errorString();
        finish({});
    });
    p->start();
}

}  // namespace

void ProcessShellRunner::run(const QStringList& lines, QObject* context, Done done) {
    auto chain = std::make_shared<Chain>(Chain{lines, {}, context, std::move(done)});
    // Always answered later, never inside the caller's own call.
    QMetaObject::invokeMethod(
        context, [chain] { runNext(chain); }, Qt::QueuedConnection);
}

QList<ShellResult> ProcessShellRunner::runNow(const QStringList& lines) {
    QList<ShellResult> results;
    for (const QString& line : lines) {
        std::unique_ptr<QProcess> p(prepare(line, nullptr));
        if (!p) {
            results.append(ShellResult{});
            continue;
        }
        p->start();
        if (!p->waitForStarted()) {
            VLOG() << "shell runner: cannot start" << p->program() << p->errorString();
            results.append(ShellResult{});
            continue;
        }
        // The limit is per command: two that hang hold the caller for about 30 s.
        if (!p->waitForFinished(RUN_NOW_TIMEOUT_MS)) {
            VLOG() << "shell runner:" << p->program() << "did not finish in time, killed";
            p->kill();
            // Lets the killed process end, so that its last output can be read.
            p->waitForFinished(1000);
            results.append({-1, outputLines(*p)});
            continue;
        }
        results.append(resultOf(*p));
    }
    return results;
}
