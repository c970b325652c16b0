/*
 * Parses one fontconfig pattern per line of text and adds the patterns to the application font
 * set, so faces are registered from their descriptions rather than by scanning their files.
 * Parsing is all or nothing: the set is touched only after every non-blank line has given a
 * pattern that names a file.
 */
#include <fontconfig/fontconfig.h>

#include <QList>
#include <vector>

#include "platform/face_descriptions.h"

bool registerFaceDescriptions(const QByteArray& descriptions) {
    std::vector<FcPattern*> faces;
    const auto discard = [&faces] {
        for (FcPattern* face : faces) FcPatternDestroy(face);
        return false;
    };
    for (const QByteArray& line : descriptions.split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        FcPattern* face = FcNameParse(reinterpret_cast<const FcChar8*>(line.constData()));
        FcChar8* file = nullptr;
        if (!face || FcPatternGetString(face, FC_FILE, 0, &file) != FcResultMatch) {
            if (face) FcPatternDestroy(face);
            return discard();
        }
        faces.push_back(face);
    }
    if (faces.empty()) return false;

    FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication);
    if (!set) {
        // fontconfig makes the application's set when a first font file is added; a path that
        // cannot exist makes the set and adds nothing.
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>("/dev/null/none"));
        set = FcConfigGetFonts(nullptr, FcSetApplication);
        if (!set) return discard();
    }
    bool all = true;
    for (FcPattern* face : faces) {
        // On success the set owns the pattern; a refused one is still ours to free, and the faces
        // added before it stay.
        if (!FcFontSetAdd(set, face)) {
            FcPatternDestroy(face);
            all = false;
        }
    }
    return all;
}
