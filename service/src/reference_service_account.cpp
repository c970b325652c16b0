/*
 * Edits account data directly in the store, without a request, and saves after each change. An
 * unknown e-mail changes nothing.
 */
#include <QDateTime>

#include "reference_service.h"

bool ReferenceService::addDevice(const QString& email, const QString& did, const QString& name,
                                 const QString& os) {
    ServiceStore::Account* a = store_.accountByEmail(email);
    if (!a) return false;
    // Removing the same did first makes a repeated call replace the entry and move it to the end.
    // No device limit is applied here.
    a->devices.removeIf([&](const ServiceStore::Device& d) { return d.did == did; });
    a->devices.append({did, name, os, QDateTime::currentSecsSinceEpoch()});
    store_.saveIfChanged();
    return true;
}

void ReferenceService::setReferralRecord(const QString& email, int invitedNumber,
                                         qint64 receivedTime) {
    ServiceStore::Account* a = store_.accountByEmail(email);
    if (!a) return;
    a->invitedNumber = invitedNumber;
    a->receivedTime = receivedTime;
    store_.saveIfChanged();
}
