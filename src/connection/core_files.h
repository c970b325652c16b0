#pragma once

#include <QString>
#include <QStringList>

#include "connection/core_platform.h"

// The per-user directory that holds the core executables and their data files: the
// application-support (AppDataLocation) directory. Start-up fills it; the core runs from it.
QString coreDirectory();

// Where the build or the installation put the packaged core files: <program dir>/assets/core
// in a build tree, else the installed folder (<prefix>/lib/vantiro).
QString packagedCoreAssetDirectory();
// The executables sit in the platform's subfolder of a build tree's assets, and beside the data
// files in the installed folder.
QString packagedExecutableDirectory(const QString& assetDir,
                                    const CorePlatform& platform = CorePlatform::current());

namespace CoreFiles {
// Copied in this order; the executables come from the platform's subfolder (none on macOS,
// where they run in place from the bundle).
QStringList dataFiles();
QStringList executables(const CorePlatform& platform = CorePlatform::current());
}  // namespace CoreFiles

// Copies every core file that is absent from `targetDir` out of `assetDir`; a present data file
// is never replaced, a present executable only when the packaged one differs, and an unchanged
// one is left as it is, mode included. Each copied executable is made executable right after it
// is written where the platform wants that. On the first failure stops, says why in `error`,
// returns false.
bool installCoreFiles(QString* error = nullptr,
                      const QString& assetDir = packagedCoreAssetDirectory(),
                      const QString& targetDir = coreDirectory(),
                      const CorePlatform& platform = CorePlatform::current());
