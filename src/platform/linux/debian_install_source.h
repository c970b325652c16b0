#pragma once

#include <QString>

#include "platform/platform.h"

// Tells a Debian package that apt updates from a download. The program counts as installed from
// a repository when it runs as the package's executable, dpkg lists that file as the package's,
// and the package appears in a downloaded index of apt's. Only files are read, nothing is run.
class DebianInstallSource final : public InstallSource {
  public:
    struct Paths {
        QString executable = QStringLiteral("/usr/bin/vantiro");
        QString package = QStringLiteral("vantiro");
        QString dpkgInfo = QStringLiteral("/var/lib/dpkg/info");
        QString aptLists = QStringLiteral("/var/lib/apt/lists");
        // The running program; empty: this process's own.
        QString running;
    };
    DebianInstallSource() = default;
    explicit DebianInstallSource(Paths paths) : m_paths(std::move(paths)) {}

    bool fromPackageRepository() override;

  private:
    bool ownedByPackage() const;
    bool inRepositoryIndex() const;

    Paths m_paths;
};
