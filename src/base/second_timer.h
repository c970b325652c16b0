#pragma once

#include <QObject>
#include <functional>

// A restartable one-shot timer of one second: the countdown of the verification-code forms.
// Tests install a factory that gives a timer they fire by hand instead of waiting.
class SecondTimer : public QObject {
    Q_OBJECT
  public:
    using Factory = std::function<SecondTimer*(QObject* parent)>;

    // A new timer owned by `parent`, from the installed factory or the real one.
    static SecondTimer* create(QObject* parent);
    // Tests; an empty factory restores the real timer.
    static void setFactory(Factory factory);

    // Starts the one-second period, or starts it over when it is running.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

  signals:
    void timeout();

  protected:
    using QObject::QObject;
};
