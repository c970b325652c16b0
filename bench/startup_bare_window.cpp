// The baseline of bench_startup: a bare Qt Widgets window of the client's size, nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(1000, 760);
    window.show();
    return app.exec();
}
