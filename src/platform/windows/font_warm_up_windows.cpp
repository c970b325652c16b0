#include "platform/font_warm_up.h"

// Qt asks the system's own font service here; there is nothing to read ahead of it.
FontWarmUp::FontWarmUp(QByteArray) {}
