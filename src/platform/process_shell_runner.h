#pragma once

#include "platform/platform.h"

// The standard ShellRunner: QProcess with the split argument vector, no shell in between, so a
// line means exactly what it would mean to a shell and never more.
class ProcessShellRunner final : public ShellRunner {
  public:
    // How long runNow() waits for one command before it is killed.
    static constexpr int RUN_NOW_TIMEOUT_MS = 15000;

    void run(const QStringList& lines, QObject* context, Done done) override;
    QList<ShellResult> runNow(const QStringList& lines) override;
};
