#include "platform/unix/program_url_opener.h"

#include <QProcess>

bool ProgramUrlOpener::open(const QUrl& url) {
    return QProcess::startDetached(m_program, {url.toString(QUrl::FullyEncoded)});
}
