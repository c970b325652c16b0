#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <optional>

#include "config/deployment.h"

// Benchmarks run without a display and with the debug log quiet, unless the caller says else.
inline void prepareBenchEnvironment() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "vantiro.debug=false");
}

// Runs every registered benchmark inside a QApplication; the caller prints its ratios after.
inline void runRegisteredBenchmarks(int& argc, char** argv) {
    prepareBenchEnvironment();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

// Makes current, and gives, a deployment whose first API host is `host` (127.1.`octet`.1 style)
// with the development keys the reference service shares; nothing, said on standard error, when
// it is refused.
inline std::optional<Deployment> useBenchDeployment(const QString& host, int octet) {
    QString why;
    const auto deployment =
        Deployment::fromJson(QStringLiteral(R"({"api_hosts":["%1","127.1.%2.2","127.1.%2.3"],
            "download_site":"http://%1:5087","website":"http://%1:5087",
            "chat_url":"http://%1:5087/chat.html",
            "connectivity_test_url":"http://%1:5087/generate_204",
            "sign_key":"vantiro-dev-signing-key-32-chars","decrypt_key":"vantiro-dev-key!"})")
                                 .arg(host)
                                 .arg(octet)
                                 .toUtf8(),
                             &why);
    if (!deployment) {
        std::fprintf(stderr, "bench deployment rejected: %s\n", qPrintable(why));
        return std::nullopt;
    }
    Deployment::setCurrent(*deployment);
    return deployment;
}
