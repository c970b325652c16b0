/*
 * Keeps the service's records in memory and copies them to a JSON file on request. Accounts and
 * orders are lists scanned from the front, while sessions are hashed by token and codes by
 * lower-case e-mail. The issuing, adding and dropping methods change memory only; the file is
 * written when saveIfChanged runs, after open has set the path. Callers pass the current time in
 * seconds as `now`. Verification codes are left out of the JSON, so a restart forgets them.
 */
#include "service_store.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "service_crypto.h"

namespace {
// I, O, 0 and 1 are left out, as they are easily mistaken for one another when a code is read or
// typed.
const char kUpperDigits[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
const char kHex[] = "0123456789abcdef";
const char kDigits[] = "0123456789";
}  // namespace

// The pointer leads into accounts_, so it holds only until the list next grows or is reloaded;
// look the account up again after addAccount or open. The same goes for the other account lookups,
// and for order() with addOrder.
ServiceStore::Account* ServiceStore::accountByEmail(const QString& email) {
    for (auto& a : accounts_) {
        if (a.email.compare(email, Qt::CaseInsensitive) == 0) return &a;
    }
    return nullptr;
}

ServiceStore::Account* ServiceStore::accountByUid(qint64 uid) {
    for (auto& a : accounts_) {
        if (a.uid == uid) return &a;
    }
    return nullptr;
}

ServiceStore::Account* ServiceStore::accountByInviteCode(const QString& code) {
    for (auto& a : accounts_) {
        if (a.inviteCode.compare(code, Qt::CaseInsensitive) == 0) return &a;
    }
    return nullptr;
}

// The address is not checked for duplicates. Call accountByEmail first, because its scan stops at
// the first match and would not reach a second account with the same address.
ServiceStore::Account& ServiceStore::addAccount(const QString& email, const QString& password,
                                                qint64 expiredAt) {
    Account a;
    a.uid = nextUid_++;
    a.email = email;
    a.expiredAt = expiredAt;
    // Draws again until no account holds the code, compared without regard to case, since
    // accountByInviteCode returns only the first match.
    do {
        a.inviteCode = ServiceCrypto::randomText(8, kUpperDigits);
    } while (accountByInviteCode(a.inviteCode));
    accounts_.append(a);
    // The hash goes into the stored element, not into the local copy that was appended before it.
    setPassword(accounts_.last(), password);
    return accounts_.last();
}

void ServiceStore::setPassword(Account& account, const QString& password) {
    // Each call draws a fresh salt, so equal passwords get different hashes. Hex digits cannot
    // contain the '$' at which checkPassword splits.
    account.passwordHash =
        ServiceCrypto::hashPassword(password, ServiceCrypto::randomText(16, kHex).toLatin1());
}

QString ServiceStore::issueToken(qint64 uid, const QString& did, qint64 now) {
    QString token;
    do {
        token = ServiceCrypto::randomText(48, kHex);
    } while (sessions_.contains(token));
    // The lifetime is 2,592,000 seconds: a token issued at 1,000 expires at 2,593,000. Nothing in
    // checkToken extends it.
    sessions_.insert(token, Session{uid, now + kTokenLifetime, did});
    return token;
}

// `account` may be null; otherwise it is cleared first and filled only for Live. A token whose
// account is gone counts as Unknown even if it has also run out, because the account is looked up
// before the expiry. A token is already Expired in the very second of its expiresAt.
ServiceStore::TokenState ServiceStore::checkToken(const QString& token, qint64 now,
                                                  Account** account) {
    if (account) *account = nullptr;
    if (token.isEmpty()) return TokenState::Missing;
    const auto it = sessions_.constFind(token);
    if (it == sessions_.constEnd()) return TokenState::Unknown;
    Account* a = accountByUid(it->uid);
    if (!a) return TokenState::Unknown;
    if (it->expiresAt <= now) return TokenState::Expired;
    if (account) *account = a;
    return TokenState::Live;
}

void ServiceStore::expireToken(const QString& token) {
    auto it = sessions_.find(token);
    // The entry stays in the table, so checkToken goes on answering Expired for this token;
    // removing it would turn the answer into Unknown.
    if (it != sessions_.end()) it->expiresAt = 0;
}

QString ServiceStore::issueCode(const QString& email, qint64 now) {
    const QString code = ServiceCrypto::randomText(6, kDigits);
    // Inserting replaces an earlier code for the address, so only the latest one works. The code
    // stays text because it may begin with zeros.
    codes_.insert(email.toLower(), Code{code, now});
    return code;
}

QString ServiceStore::lastCode(const QString& email) const {
    // Gives an empty string when no code is pending, and returns a code regardless of its age.
    return codes_.value(email.toLower()).code;
}

bool ServiceStore::checkCode(const QString& email, const QString& code, qint64 now) const {
    const auto it = codes_.constFind(email.toLower());
    if (it == codes_.constEnd() || code.isEmpty() || it->code != code) return false;
    // The limit is inclusive: a code issued at 1,000 passes at 1,900 and fails at 1,901. Passing
    // does not use it up, so the caller must call dropCode afterwards.
    return now - it->issuedAt <= kCodeLifetime;
}

// An outdated code still reports its time, since entries leave the table only through dropCode.
std::optional<qint64> ServiceStore::codeIssuedAt(const QString& email) const {
    const auto it = codes_.constFind(email.toLower());
    if (it == codes_.constEnd()) return std::nullopt;
    return it->issuedAt;
}

void ServiceStore::dropCode(const QString& email) {
    codes_.remove(email.toLower());
}

ServiceStore::Order& ServiceStore::addOrder(qint64 uid, int pid, const QString& pm, qint64 amount,
                                            qint64 now) {
    Order o;
    // The counter is padded to at least four digits: now = 1700000000 with nextOrder_ = 7 gives
    // VT17000000000007. It keeps two orders of the same second apart.
    o.outTradeNo = QStringLiteral("VT%1%2").arg(now).arg(nextOrder_++, 4, 10, QLatin1Char('0'));
    o.uid = uid;
    o.pid = pid;
    o.pm = pm;
    o.amount = amount;
    o.createdAt = now;
    orders_.append(o);
    return orders_.last();
}

ServiceStore::Order* ServiceStore::order(const QString& outTradeNo) {
    for (auto& o : orders_) {
        if (o.outTradeNo == outTradeNo) return &o;
    }
    return nullptr;
}

bool ServiceStore::open(const QString& path, QString* error) {
    path_ = path;
    QFile f(path);
    // A missing file is a normal first start: the store stays as it is, and the first save creates
    // the file.
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("%1 cannot be read").arg(path);
        return false;
    }
    const QByteArray json = f.readAll();
    // Malformed text parses to a null document and fails here too, before fromJson clears
    // anything, so the records in memory survive a bad file.
    if (!QJsonDocument::fromJson(json).isObject()) {
        if (error) *error = QStringLiteral("%1 is not a JSON object").arg(path);
        return false;
    }
    fromJson(json);
    // These are the file's own bytes, not a fresh toJson, so a file laid out differently is
    // rewritten at the next save even if no record changed.
    lastSaved_ = json;
    return true;
}

void ServiceStore::saveIfChanged() {
    if (path_.isEmpty()) return;
    const QByteArray json = toJson();
    if (json == lastSaved_) return;
    // QSaveFile writes to a temporary file and puts it in place on commit, so an interrupted write
    // leaves the old file whole.
    QSaveFile f(path_);
    if (f.open(QIODevice::WriteOnly)) {
        // Live sign-in tokens are in here: owner-only, like the client's preferences file.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(json);
        // lastSaved_ moves on only after a successful commit, so a failed write is tried again at
        // the next call.
        if (f.commit()) lastSaved_ = json;
    }
}

QByteArray ServiceStore::toJson() const {
    QJsonArray accounts;
    for (const auto& a : accounts_) {
        QJsonArray devices;
        for (const auto& d : a.devices) {
            devices.append(QJsonObject{
                {"did", d.did}, {"name", d.name}, {"os", d.os}, {"create_at", d.createAt}});
        }
        accounts.append(QJsonObject{{"uid", a.uid},
                                    {"email", a.email},
                                    {"password_hash", QString::fromLatin1(a.passwordHash)},
                                    {"expired_at", a.expiredAt},
                                    {"invite_code", a.inviteCode},
                                    {"invited_number", a.invitedNumber},
                                    {"received_time", a.receivedTime},
                                    {"devices", devices}});
    }
    // QHash has no fixed order, but QJsonObject sorts its keys. Equal content therefore gives
    // equal text, which the comparison in saveIfChanged relies on.
    QJsonObject sessions;
    for (auto it = sessions_.constBegin(); it != sessions_.constEnd(); ++it) {
        sessions.insert(
            it.key(),
            QJsonObject{{"uid", it->uid}, {"expires_at", it->expiresAt}, {"did", it->did}});
    }
    QJsonArray orders;
    for (const auto& o : orders_) {
        orders.append(QJsonObject{{"out_trade_no", o.outTradeNo},
                                  {"uid", o.uid},
                                  {"pid", o.pid},
                                  {"pm", o.pm},
                                  {"amount", o.amount},
                                  {"paid", o.paid},
                                  {"created_at", o.createdAt}});
    }
    const QJsonObject root{{"accounts", accounts},
                           {"sessions", sessions},
                           {"orders", orders},
                           {"next_uid", nextUid_},
                           {"next_order", nextOrder_}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Replaces all accounts, sessions and orders; pending codes are untouched. Absent keys, or values
// of the wrong type, read as zero, false or empty. The key names must match those in toJson.
void ServiceStore::fromJson(const QByteArray& json) {
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    accounts_.clear();
    for (const auto& v : root.value("accounts").toArray()) {
        const QJsonObject o = v.toObject();
        Account a;
        a.uid = o.value("uid").toInteger();
        a.email = o.value("email").toString();
        a.passwordHash = o.value("password_hash").toString().toLatin1();
        a.expiredAt = o.value("expired_at").toInteger();
        a.inviteCode = o.value("invite_code").toString();
        a.invitedNumber = o.value("invited_number").toInt();
        a.receivedTime = o.value("received_time").toInteger();
        for (const auto& dv : o.value("devices").toArray()) {
            const QJsonObject d = dv.toObject();
            a.devices.append(Device{d.value("did").toString(), d.value("name").toString(),
                                    d.value("os").toString(), d.value("create_at").toInteger()});
        }
        accounts_.append(a);
    }
    sessions_.clear();
    const QJsonObject sessions = root.value("sessions").toObject();
    for (auto it = sessions.constBegin(); it != sessions.constEnd(); ++it) {
        const QJsonObject s = it.value().toObject();
        sessions_.insert(it.key(),
                         Session{s.value("uid").toInteger(), s.value("expires_at").toInteger(),
                                 s.value("did").toString()});
    }
    orders_.clear();
    for (const auto& v : root.value("orders").toArray()) {
        const QJsonObject o = v.toObject();
        Order order;
        order.outTradeNo = o.value("out_trade_no").toString();
        order.uid = o.value("uid").toInteger();
        order.pid = o.value("pid").toInt();
        order.pm = o.value("pm").toString();
        order.amount = o.value("amount").toInteger();
        order.paid = o.value("paid").toBool();
        order.createdAt = o.value("created_at").toInteger();
        orders_.append(order);
    }
    // An absent counter reads as 0 and is lifted to the starting value, 1001 here, while a stored
    // 1500 is kept. The loaded accounts are not consulted, so next_uid in the file must lie above
    // every uid in use.
    nextUid_ = qMax<qint64>(1001, root.value("next_uid").toInteger());
    nextOrder_ = qMax<qint64>(1, root.value("next_order").toInteger());
}
