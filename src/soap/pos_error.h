#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace pos {

// A failure of a back-office operation, carrying the message shown to the operator.
class PosError : public std::exception
{
public:
    explicit PosError(QString message);

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    // True when an answer body announces that the session is no longer valid. The body is
    // lower-cased and its accented vowels folded before the markers are looked for.
    static bool responseHasExpiredSession(const QString &body);

private:
    static QString normalize(const QString &text);

    QString m_message;
    QByteArray m_utf8;
};

// Thrown by the transport after the operator has been told that the session ended.
class PosSessionExpiredException : public PosError
{
public:
    PosSessionExpiredException();

    static QString text();
};

// An answer (or a payload inside it) that is not well-formed XML.
class PosXmlParseError : public PosError
{
public:
    PosXmlParseError(const QString &description, qint64 offset);

    qint64 offset() const noexcept { return m_offset; }

private:
    qint64 m_offset;
};

} // namespace pos
