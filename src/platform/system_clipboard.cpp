#include <QClipboard>
#include <QGuiApplication>

#include "base/debug_log.h"
#include "platform/platform.h"

namespace {

// The desktop's clipboard through Qt's GUI layer; a process without a GUI application has none.
class SystemClipboard final : public Clipboard {
  public:
    void setText(const QString& text) override {
        if (!qGuiApp) {
            VLOG() << "no clipboard without a GUI application; nothing copied";
            return;
        }
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    }
};

}  // namespace

Clipboard* PlatformDefaults::clipboard() {
    static SystemClipboard clipboard;
    return &clipboard;
}
