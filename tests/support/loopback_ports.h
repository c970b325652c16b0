#pragma once

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

// Three kinds of loopback port for connect tests: one that answers, one that refuses (closed),
// and one that never answers. Backlog 0 with accepting paused keeps one connection (the filler)
// waiting; the kernel drops the SYNs of any further one, so its connect hangs.
struct LoopbackPorts {
    QTcpServer answering;
    QTcpServer full;
    QTcpSocket filler;
    quint16 closed = 0;

    // False when a port could not be set up.
    bool open() {
        if (!answering.listen(QHostAddress::LocalHost)) return false;
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost)) return false;
        closed = probe.serverPort();
        probe.close();
        full.setListenBacklogSize(0);
        if (!full.listen(QHostAddress::LocalHost)) return false;
        full.pauseAccepting();
        filler.connectToHost(QHostAddress::LocalHost, full.serverPort());
        return QTest::qWaitFor([&] { return filler.state() == QAbstractSocket::ConnectedState; });
    }
};
