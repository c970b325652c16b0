#include "platform/face_descriptions.h"

// Qt asks the system's own font service here: there is no fontconfig to hand descriptions to.
bool registerFaceDescriptions(const QByteArray&) {
    return false;
}
