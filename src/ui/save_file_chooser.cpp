/*
 * Asks for a path and writes a file there. saveAs() gives the current chooser a callback; when a
 * path comes back, the callback fetches the bytes and hands them to writeFile(), which reports the
 * outcome in the snack bar. The chooser is the one set by setCurrent(), or else a single shared
 * dialog chooser.
 */
#include "ui/save_file_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#include "base/debug_log.h"
#include "event/feedback.h"
#include "l10n/s.h"

namespace {

// The dialog is opened, not run: no nested event loop, and the window keeps drawing.
class DialogChooser final : public SaveFileChooser {
  public:
    void choose(QWidget* parent, const Request& request, Done done) override {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, request.title,
                                       QDir(folder).filePath(request.fileName), request.filter);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        // The dialog belongs to the whole window, so the asking widget can be deleted while it is
        // open; the QPointer reveals that when the answer arrives.
        QPointer<QWidget> owner = parent;
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, owner, done](int result) {
            const QStringList files = dialog->selectedFiles();
            if (!owner) return;
            done(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
        });
        dialog->open();
    }
};

// Returns the pointer by reference so that setCurrent() can assign through it.
SaveFileChooser*& replacement() {
    static SaveFileChooser* r = nullptr;
    return r;
}

}  // namespace

SaveFileChooser& SaveFileChooser::current() {
    if (SaveFileChooser* r = replacement()) return *r;
    static DialogChooser dialog;
    return dialog;
}

void SaveFileChooser::setCurrent(SaveFileChooser* chooser) {
    replacement() = chooser;
}

bool SaveFileChooser::writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        // Diagnostics are the user's own business: no one else on the machine reads them.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // commit() puts the temporary file in the place of the target. After a short or failed
        // write it is not reached, and a file already at the path keeps its old contents.
        ok = file.write(bytes) == bytes.size() && file.commit();
    }
    const S s;
    if (!ok) {
        VLOG() << "saving a file failed:" << file.errorString();
        Feedback::instance().snack(s.save_failed());
        return false;
    }
    Feedback::instance().snack(s.saved_to().arg(QFileInfo(path).fileName()));
    return true;
}

void SaveFileChooser::saveAs(QWidget* parent, const Request& request,
                             std::function<QByteArray()> bytes) {
    // The contents are produced only once a path is chosen, so they date from that moment and a
    // cancel costs nothing. The function is captured by value because the dialog answers after
    // saveAs() has returned.
    current().choose(parent, request, [bytes](const QString& path) {
        if (!path.isEmpty()) writeFile(path, bytes());
    });
}
