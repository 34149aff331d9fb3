#pragma once

#include "database.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace backoffice {

struct SessionUser
{
    qint64 userId = 0;
    QString username;
    QString displayName;
    int level = 0;
    bool posFlag = false;
    bool sellerFlag = false;
    bool stockFlag = false;
    QString companyCode; // the session's company
    QDateTime createdAt;
    QDateTime previousLogin;
};

// Sign-in sessions: 32 lower-case hex characters from the system CSPRNG, stored only as their
// SHA-256, bound to a user and a company, expiring after an idle period.
class SessionStore
{
public:
    SessionStore(const Database &db, int idleSeconds)
        : m_db(db)
        , m_idleSeconds(idleSeconds)
    {}

    static QString newToken();
    static QString tokenHash(const QString &token);

    // Creates a session and returns its token.
    QString create(qint64 userId, const QString &companyCode, const QString &clientIp, const QString &programa);
    // The session's user when the token is known and not idle for too long; touches it.
    std::optional<SessionUser> resolve(const QString &token);
    // Ends every session of the database that has been idle too long.
    void purgeExpired();
    void setIdleSeconds(int seconds) { m_idleSeconds = seconds; }

private:
    const Database &m_db;
    int m_idleSeconds;
};

} // namespace backoffice
