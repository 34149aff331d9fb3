/*
 * Issues, looks up and expires sign-in sessions in the session table, which stores only the
 * SHA-256 hex of each token. create makes a random token, stores its hash with user, company and
 * timestamps, and hands the plain token back once. resolve rehashes a presented token to find its
 * row, deletes the row when stale or the user is inactive, and otherwise refreshes last_seen_at.
 * Every timestamp is a UTC ISO string with milliseconds, and purgeExpired relies on that when it
 * compares them as text.
 */
#include "session_store.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace backoffice {

static QString isoNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString SessionStore::newToken()
{
    // Four 32-bit words are 16 random bytes, which hex-encode to exactly the 32 characters resolve
    // insists on.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

QString SessionStore::tokenHash(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString SessionStore::create(qint64 userId, const QString &companyCode, const QString &clientIp,
                             const QString &programa)
{
    const QString token = newToken();
    const QString now = isoNow();
    // clientIp and programa are cut to 64 characters, and created_at and last_seen_at start equal.
    m_db.exec(QStringLiteral("INSERT INTO session (token_hash, user_id, company_code, client_ip, programa, created_at, "
                             "last_seen_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {tokenHash(token), userId, companyCode, clientIp.left(64), programa.left(64), now, now});
    return token;
}

std::optional<SessionUser> SessionStore::resolve(const QString &token)
{
    const QString trimmed = token.trimmed();
    // Anything but 32 characters after trimming cannot come from newToken, so it is refused
    // without a query.
    if (trimmed.size() != 32)
        return std::nullopt;
    QSqlQuery query =
        m_db.exec(QStringLiteral(
                      "SELECT s.user_id, u.username, u.display_name, u.level, u.pos_flag, u.seller_flag, u.stock_flag, "
                      "s.company_code, s.created_at, s.last_seen_at, u.last_login_at, u.active "
                      "FROM session s JOIN app_user u ON u.id = s.user_id WHERE s.token_hash = ?"),
                  {tokenHash(trimmed)});
    if (!query.next())
        return std::nullopt;
    const QDateTime lastSeen = QDateTime::fromString(query.value(9).toString(), Qt::ISODateWithMs);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The row is deleted when last_seen_at does not parse, when the user's active column is not 1,
    // or when the gap exceeds m_idleSeconds: with 1800, a gap of exactly 1800 s passes and 1801 s
    // does not.
    if (!lastSeen.isValid() || lastSeen.secsTo(now) > m_idleSeconds || query.value(11).toInt() != 1) {
        m_db.exec(QStringLiteral("DELETE FROM session WHERE token_hash = ?"), {tokenHash(trimmed)});
        return std::nullopt;
    }
    SessionUser user;
    user.userId = query.value(0).toLongLong();
    user.username = query.value(1).toString();
    user.displayName = query.value(2).toString();
    user.level = query.value(3).toInt();
    user.posFlag = query.value(4).toInt() != 0;
    user.sellerFlag = query.value(5).toInt() != 0;
    user.stockFlag = query.value(6).toInt() != 0;
    user.companyCode = query.value(7).toString();
    user.createdAt = QDateTime::fromString(query.value(8).toString(), Qt::ISODateWithMs);
    user.previousLogin = QDateTime::fromString(query.value(10).toString(), Qt::ISODateWithMs);
    // Touching the row after a successful read restarts the idle period from now.
    m_db.exec(QStringLiteral("UPDATE session SET last_seen_at = ? WHERE token_hash = ?"),
              {now.toString(Qt::ISODateWithMs), tokenHash(trimmed)});
    return user;
}

void SessionStore::purgeExpired()
{
    const QString limit = QDateTime::currentDateTimeUtc().addSecs(-m_idleSeconds).toString(Qt::ISODateWithMs);
    // The stored stamps share one fixed UTC format, so text order matches time order.
    m_db.exec(QStringLiteral("DELETE FROM session WHERE last_seen_at < ?"), {limit});
}

} // namespace backoffice
