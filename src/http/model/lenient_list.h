#pragma once

#include <QJsonArray>
#include <QList>
#include <QStringList>

#include "http/model/json_read.h"

// Reads the elements of a JSON array that are sound records and skips the rest, so one bad
// element of a cached list does not hide the others. Each skipped element is described in
// `dropped` ("[2].name: expected string, got number").
template <JsonReadable T>
QList<T> readEachRecord(const QJsonArray& array, QStringList* dropped) {
    QList<T> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        T item;
        QString tail;
        if (json_read::readValue(array.at(i), item, &tail))
            out.append(std::move(item));
        else if (dropped)
            *dropped << QStringLiteral("[%1]").arg(i) + tail;
    }
    return out;
}
