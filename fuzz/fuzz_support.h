#pragma once

// What every fuzz target needs: an application object (timers, compiled-in resources), no
// console output from Qt or the debug log, and a loud end when a checked property fails.
#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "config/deployment.h"

namespace fuzz {

inline void initApp(int* argc, char*** argv) {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static QCoreApplication app(*argc, *argv);
}

// The deployment the local build ships: the same keys the reference service uses.
inline void useLocalDeployment() {
    QString why;
    const auto d = Deployment::fromJson(R"({
        "api_hosts": ["127.0.0.1", "localhost", "127.0.0.2"],
        "download_site": "http://127.0.0.1:5087", "website": "http://127.0.0.1:5087",
        "chat_url": "http://127.0.0.1:5087/chat.html",
        "connectivity_test_url": "http://127.0.0.1:5087/generate_204",
        "sign_key": "vantiro-dev-signing-key-32-chars", "decrypt_key": "vantiro-dev-key!"})",
                                        &why);
    if (!d) {
        std::fprintf(stderr, "fuzz: local deployment rejected: %s\n", qPrintable(why));
        std::abort();
    }
    Deployment::setCurrent(*d);
}

// A property that must hold for every input; a failure is reported like a crash.
inline void check(bool ok, const char* what, const QString& detail = {}) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s %s\n", what, qPrintable(detail));
    std::abort();
}

}  // namespace fuzz
