#pragma once

#include <QByteArray>

// Hands fonts to the desktop's font configuration from descriptions prepared at build time
// (tools/font_patterns: one face per line, each naming its resource path as its file), so that
// no face has to be opened and measured before the first frame. Returns true when every
// description was taken. Returns false where the platform has no such configuration or a
// description does not parse (nothing is registered then); the caller registers the faces
// through Qt instead.
bool registerFaceDescriptions(const QByteArray& descriptions);
