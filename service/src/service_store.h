#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// Accounts, sign-in tokens, devices, orders and pending verification codes, in memory and,
// when a file is given, mirrored to JSON after every change.
class ServiceStore {
  public:
    struct Device {
        QString did;
        QString name;
        QString os;
        qint64 createAt = 0;
    };
    struct Account {
        qint64 uid = 0;
        QString email;
        QByteArray passwordHash;
        qint64 expiredAt = 0;
        QString inviteCode;
        int invitedNumber = 0;
        qint64 receivedTime = 0;  // seconds of subscription earned through referrals
        QList<Device> devices;
    };
    struct Session {
        qint64 uid = 0;
        qint64 expiresAt = 0;
        QString did;
    };
    struct Order {
        QString outTradeNo;
        qint64 uid = 0;
        int pid = 0;
        QString pm;
        qint64 amount = 0;
        bool paid = false;
        qint64 createdAt = 0;
    };
    enum class TokenState { Missing, Unknown, Expired, Live };

    static constexpr qint64 kTokenLifetime = 30LL * 24 * 3600;
    static constexpr qint64 kCodeLifetime = 15LL * 60;

    Account* accountByEmail(const QString& email);
    Account* accountByUid(qint64 uid);
    Account* accountByInviteCode(const QString& code);
    Account& addAccount(const QString& email, const QString& password, qint64 expiredAt);
    void setPassword(Account& account, const QString& password);

    QString issueToken(qint64 uid, const QString& did, qint64 now);
    TokenState checkToken(const QString& token, qint64 now, Account** account);
    void expireToken(const QString& token);

    QString issueCode(const QString& email, qint64 now);
    QString lastCode(const QString& email) const;
    // True when `code` is the live code of `email`; dropCode uses it up once it has served.
    bool checkCode(const QString& email, const QString& code, qint64 now) const;
    void dropCode(const QString& email);
    // When the latest code of `email` was issued; nothing when none is pending.
    std::optional<qint64> codeIssuedAt(const QString& email) const;

    Order& addOrder(qint64 uid, int pid, const QString& pm, qint64 amount, qint64 now);
    Order* order(const QString& outTradeNo);

    // Reads the file if it exists and remembers it as the place to save to.
    bool open(const QString& path, QString* error);
    // Writes the file when its content changed since the last write; no-op without a file.
    void saveIfChanged();

  private:
    QByteArray toJson() const;
    void fromJson(const QByteArray& json);

    QList<Account> accounts_;
    QHash<QString, Session> sessions_;
    QList<Order> orders_;
    struct Code {
        QString code;
        qint64 issuedAt = 0;
    };
    QHash<QString, Code> codes_;  // by lower-case e-mail
    qint64 nextUid_ = 1001;
    qint64 nextOrder_ = 1;
    QString path_;
    QByteArray lastSaved_;
};
