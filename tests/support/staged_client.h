#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include "support/fakes.h"

// A copy of the built client in `dir`, beside a deployment.json that points it at the reference
// service of `world` on its first loopback address (the client reads its deployment from its own
// folder and takes no arguments). Returns the executable's path, or an empty string.
inline QString stageBuiltClient(const QString& dir, const TestWorld& world) {
    const QString bin = QCoreApplication::applicationDirPath();
    const QString app = dir + QStringLiteral("/vantiro");
    if (!QDir().mkpath(dir) || !QFile::copy(bin + QStringLiteral("/vantiro"), app) ||
        !QFile::link(bin + QStringLiteral("/assets"), dir + QStringLiteral("/assets")))
        return {};
    QFile deployment(dir + QStringLiteral("/deployment.json"));
    if (!deployment.open(QIODevice::WriteOnly)) return {};
    // The other two API hosts are loopback addresses nobody listens on.
    const QString spare = QStringLiteral("127.1.%1.").arg(world.octet());
    deployment.write(
        QStringLiteral("{\"api_hosts\":[\"%1\",\"%4\",\"%5\"],"
                       "\"download_site\":\"http://%1:5087\",\"website\":\"http://%1:5087\","
                       "\"chat_url\":\"http://%1:5087/chat.html\","
                       "\"connectivity_test_url\":\"http://%1:5087/generate_204\","
                       "\"sign_key\":\"%2\",\"decrypt_key\":\"%3\"}")
            .arg(world.host1(), world.deployment.signKey, world.deployment.decryptKey,
                 spare + QStringLiteral("2"), spare + QStringLiteral("3"))
            .toUtf8());
    return app;
}
