#pragma once

#include "backoffice_app.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>

namespace backoffice::test {

using Fields = QList<QPair<QString, QString>>;
using RowMap = QMap<QString, QString>;

// Request texts as the point-of-sale client writes them (four envelope families).
namespace envelope {
extern const QString kNamespace;
// Family 1: pretty Mob envelope, compacted for the wire; values are written as given.
QByteArray mob(const QString &session, const QString &comId, const QString &action, const QString &version,
               const QString &query, const Fields &extra = {});
// Family 2: one-line Mob envelope, text-node escaping of every value.
QByteArray compact(const QString &session, const QString &comId, const QString &action, const Fields &extra = {});
// Family 3: tab-indented SX envelope with Page 0 and an optional raw fragment.
QByteArray sx(const QString &session, const QString &comId, const QString &action, const QString &query,
              const QString &rawExtra = {});
// Family 4: sign-in.
QByteArray access(const QString &user, const QString &password);
QString escape5(const QString &text);
QString textNodeEscape(const QString &text);
QString compactXml(const QString &text);
} // namespace envelope

// Reading answers in tests (independent of the server's own writer).
namespace answer {
QList<RowMap> rows(const QByteArray &body, const QString &rowName = QStringLiteral("Table"));
// Inner text of the first element with this local name, or a null string.
QString first(const QByteArray &body, const QString &name);
bool isFault(const QByteArray &body);
} // namespace answer

struct HttpReply
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    bool failed = false; // no HTTP answer (connection closed, TLS failure…)
};

// A back office on a free loopback port with its own data folder, and a client trusting its CA.
class TestBackoffice
{
public:
    explicit TestBackoffice(ServerOptions options = {});
    bool started() const { return m_started; }
    QString error() const { return m_error; }
    Backoffice &server() { return m_server; }
    QString dataDir() const { return m_dir.path(); }
    QString baseUrl() const;

    HttpReply post(const QString &operation, const QByteArray &body,
                   const QString &path = QStringLiteral("/service.asmx"));
    HttpReply get(const QString &path);
    // One POST over a bare TLS socket, without the retries of the network access manager;
    // returns every byte received until the server closed the connection.
    QByteArray rawPost(const QByteArray &body);
    HttpReply send(const QByteArray &verb, const QString &path, const QByteArray &body = {},
                   const QByteArray &soapAction = {});
    HttpReply mob(const QString &session, const QString &comId, const QString &action, const QString &version,
                  const QString &query, const Fields &extra = {});
    // Signs in and returns the session token (empty when refused).
    QString signIn(const QString &user, const QString &password);
    QString nextComId();

private:
    QTemporaryDir m_dir;
    Backoffice m_server;
    QNetworkAccessManager m_nam;
    QSslConfiguration m_ssl;
    bool m_started = false;
    QString m_error;
    int m_counter = 0;
};

// Demo seed facts used by the tests.
namespace demo {
inline const QString kUser = QStringLiteral("Test");
inline const QString kPassword = QStringLiteral("vexa");
} // namespace demo

} // namespace backoffice::test
