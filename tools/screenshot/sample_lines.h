#pragma once

#include <QString>
#include <optional>

// The home screen's sample lines as the JSON text the preferences store keeps: the six sample
// lines, or when `count` is larger, the six repeated up to `count` with numbered names; with
// `withHosts`, each with the host and port its latency is measured at.
QString sampleLinesJson(int count = 0, bool withHosts = false);

// The latency a staged shot shows for a sample line's host: milliseconds, or no answer.
std::optional<int> sampleLatency(const QString& host);
