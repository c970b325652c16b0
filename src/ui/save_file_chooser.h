#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QWidget;

// Asks the user where to save a file. The default shows the system's save dialog over the
// window; tests put a stand-in in its place.
class SaveFileChooser {
  public:
    struct Request {
        QString title;
        QString fileName;  // suggested, in the user's documents folder
        QString filter;    // e.g. "Text files (*.txt)"
    };
    // The chosen path, or an empty text when the user cancelled.
    using Done = std::function<void(const QString& path)>;

    virtual ~SaveFileChooser() = default;
    // Answers later (or at once, for a stand-in); `done` is dropped when `parent` is gone.
    virtual void choose(QWidget* parent, const Request& request, Done done) = 0;

    // Writes `bytes` to `path` through a temporary file, owner-only; the snack bar says how it
    // went. Yields whether it landed.
    static bool writeFile(const QString& path, const QByteArray& bytes);
    // Asks the current chooser where, then writes what `bytes` gives; nothing on a cancel.
    static void saveAs(QWidget* parent, const Request& request, std::function<QByteArray()> bytes);

    static SaveFileChooser& current();
    // Replaces the chooser (tests); ownership stays with the caller, nullptr restores the dialog.
    static void setCurrent(SaveFileChooser* chooser);
};
