// vantiro-service: the reference service on 127.0.0.1 for development, demos and tests.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QTextStream>

#include "config/deployment.h"
#include "reference_service.h"

namespace {

// The stream is created on first use and shared by main() and the log handler, so their lines go
// through one buffer in the order written. Callers end each line with Qt::endl, which also
// flushes; with a plain newline the text could sit in the buffer while the service runs on.
QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

// Gives back the exit status 1, so that main() can report and leave in one `return fail(...)`.
int fail(const QString& why) {
    QTextStream(stderr) << "vantiro-service: " << why << Qt::endl;
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantiro-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vantiro reference service on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("N"), QStringLiteral("5087"));
    const QCommandLineOption stateOption(
        QStringLiteral("state"), QStringLiteral("JSON file that keeps accounts, devices, orders."),
        QStringLiteral("FILE"));
    const QCommandLineOption encryptedOption(QStringLiteral("encrypted"),
                                             QStringLiteral("Encrypt the answers' entities."));
    const QCommandLineOption deploymentOption(
        QStringLiteral("deployment"),
        QStringLiteral("Deployment settings (default: deployment.json beside the program)."),
        QStringLiteral("FILE"));
    const QCommandLineOption addressOption(
        QStringLiteral("address"),
        QStringLiteral("Loopback address to listen on (default 127.0.0.1)."), QStringLiteral("IP"),
        QStringLiteral("127.0.0.1"));
    parser.addOptions({portOption, stateOption, encryptedOption, deploymentOption, addressOption});
    // Answers --help and unknown options by ending the process here, so the code below sees only
    // options that parsed.
    parser.process(app);

    bool portOk = false;
    // toUInt gives 0 for text such as "abc" or "-1", and 0 is also a valid request for a free
    // port; only portOk tells them apart. The upper bound protects the quint16 cast below, where
    // 65536 would turn into 0.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535)
        return fail(QStringLiteral("--port needs a number from 0 to 65535"));

    QString why;
    std::optional<Deployment> deployment;
    if (parser.isSet(deploymentOption)) {
        QFile f(parser.value(deploymentOption));
        if (!f.open(QIODevice::ReadOnly))
            return fail(f.fileName() + QStringLiteral(": cannot be read"));
        deployment = Deployment::fromJson(f.readAll(), &why);
        if (!deployment) why = f.fileName() + QStringLiteral(": ") + why;
    } else {
        deployment = Deployment::loadInstalled(&why);
    }
    if (!deployment) return fail(why);

    ReferenceService service(*deployment);
    // Connected before the state is opened and requests arrive, since a line emitted with no
    // receiver is lost.
    QObject::connect(&service, &ReferenceService::logLine,
                     [](const QString& line) { out() << line << Qt::endl; });
    service.setEncrypted(parser.isSet(encryptedOption));
    // The state is read before the demo account is made, so an account kept from an earlier run
    // counts as taken: createAccount then gives 0 and nothing is printed.
    if (parser.isSet(stateOption) && !service.openState(parser.value(stateOption), &why)) {
        return fail(why);
    }
    // A ready account for trying the client by hand (sign-up also works, with console codes).
    const QString demoEmail = QStringLiteral("demo@vantiro.test");
    const QString demoPassword = QStringLiteral("demo1234");
    if (service.createAccount(demoEmail, demoPassword,
                              QDateTime::currentSecsSinceEpoch() + 30 * 86400) != 0) {
        out() << "demo account: " << demoEmail << " / " << demoPassword << Qt::endl;
    }
    const QHostAddress address(parser.value(addressOption));
    // Text that is not an IP address, "localhost" included, gives a null address and is refused
    // here too.
    if (!address.isLoopback()) return fail(QStringLiteral("--address must be a loopback address"));
    const quint16 actual = service.listen(quint16(port), address);
    if (actual == 0) {
        return fail(QStringLiteral("cannot listen on %1:%2").arg(address.toString()).arg(port));
    }
    // Printed from baseUrl() after listening, because with --port 0 the port is known only then.
    out() << "vantiro-service listening on " << service.baseUrl()
          << (parser.isSet(encryptedOption) ? " (encrypted entities)" : "") << Qt::endl;
    return app.exec();
}
