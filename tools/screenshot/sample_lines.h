#pragma once

#include <QString>

// The home screen's sample lines as the JSON text the preferences store keeps: the six sample
// lines, or when `count` is larger, the six repeated up to `count` with numbered names.
QString sampleLinesJson(int count = 0);
