#pragma once

#include "platform/platform.h"

// Opens an address by starting the system's opener program with it as the one argument (an
// argument vector, no shell: the address cannot change what runs).
class ProgramUrlOpener final : public UrlOpener {
  public:
    explicit ProgramUrlOpener(QString program) : m_program(std::move(program)) {}
    bool open(const QUrl& url) override;

  private:
    QString m_program;
};
