#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What "Save diagnostics" writes: one plain tar archive of a few text files, taken at one
// moment so that the list the user is shown is exactly what is written. Every line of every
// member passes the debug log's filter, and the settings member carries only settings: the
// token, the e-mail address, the device id and the cached account records stay out.
class DiagnosticsBundle {
  public:
    struct Member {
        QString name;         // path inside the archive
        QString description;  // in the current language, for the list shown before saving
        QByteArray data;
    };

    // The folder every member sits in.
    static const QString kFolder;

    // Reads everything now: program and Qt versions, system and desktop, settings, the
    // recent log and the desktop proxy's state; in the tunnel mode also the tunnel helper's
    // state, as last asked (nothing: the helper could not be asked).
    static DiagnosticsBundle collect(const std::optional<QStringList>& helperState = {});

    const QList<Member>& members() const { return m_members; }
    // The archive of the members, in order.
    QByteArray archive() const;
    // "vantiro-diagnostics-20260102-153000.tar"
    static QString suggestedFileName();

    // The preference keys whose values go into the bundle; every other key is named only.
    static const QStringList& settingKeys();

  private:
    QList<Member> m_members;
    qint64 m_taken = 0;
};
