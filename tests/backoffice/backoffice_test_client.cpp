/*
 * Test client for a back office started in the same process: it builds the SOAP request texts of
 * the point-of-sale client, sends them over HTTPS and reads the XML answers. The envelope
 * functions turn a session, command id, action and fields into request bytes in four layouts, each
 * escaping values its own way. The answer functions parse a reply with pugixml and find elements
 * by local name, ignoring namespace prefixes. TestBackoffice starts the server on loopback port 0
 * with a temporary data folder and trusts the server's CA. It sends through one
 * QNetworkAccessManager or a bare TLS socket and waits synchronously, so callers always get a
 * finished reply.
 */
#include "backoffice_test_client.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTest>

#include <pugixml.hpp>

namespace backoffice::test {

namespace envelope {

// The namespace of the service elements. Joined with an operation name it also forms the
// SOAPAction header value.
const QString kNamespace = QStringLiteral("http://quenda.test/ws/");
static const QString kXsi = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
static const QString kXsd = QStringLiteral("http://www.w3.org/2001/XMLSchema");
static const QString kEnv = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

// Replaces the five XML special characters. The ampersand goes first so the entities added
// afterwards are not escaped a second time; a&<b becomes a&amp;&lt;b.
QString escape5(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    out.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return out;
}

// Escapes only what a text node needs: <, &, the sequence ]]> and control characters. A lone > and
// quotes are kept as they are.
QString textNodeEscape(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (text.mid(i, 3) == QLatin1String("]]>")) {
            out += QLatin1String("]]&gt;");
            i += 2;
        } else if ((u >= 0x01 && u <= 0x08) || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F) ||
                   (u >= 0x7F && u <= 0x84) || (u >= 0x86 && u <= 0x9F))
            out += QStringLiteral("&#x%1;").arg(u, 0, 16).toUpper().replace(QLatin1String("&#X"), QLatin1String("&#x"));
        else
            out += c;
    }
    return out;
}

// Trims the text and removes whitespace that fills the whole gap between > and <. The indented
// templates therefore go out as one line, and a whitespace-only element such as <Query> </Query>
// becomes empty. Line breaks inside an opening tag stay, as they are not between > and <.
QString compactXml(const QString &text)
{
    static const QRegularExpression between(QStringLiteral(">\\s+<"));
    return text.trimmed().replace(between, QStringLiteral("><"));
}

// Values are inserted without escaping. A null version leaves out the Version element, while an
// empty but non-null one writes an empty element.
QByteArray mob(const QString &session, const QString &comId, const QString &action, const QString &version,
               const QString &query, const Fields &extra)
{
    // Fifteen spaces is the length of "<soap:Envelope ", so the namespace attributes line up under
    // the first one.
    const QString pad15(15, QLatin1Char(' '));
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    text += QStringLiteral("<soap:Envelope xmlns:xsi=\"%1\"\n").arg(kXsi);
    text += pad15 + QStringLiteral("xmlns:xsd=\"%1\"\n").arg(kXsd);
    text += pad15 + QStringLiteral("xmlns:soap=\"%1\">\n").arg(kEnv);
    text += QStringLiteral("  <soap:Body>\n    <Mob xmlns=\"%1\">\n").arg(kNamespace);
    // Both placeholders are filled in one arg call, so a session that itself contains %2 is not
    // substituted again.
    text +=
        QStringLiteral("      <Session>%1</Session>\n      <job>\n        <xml ComId=\"%2\">\n").arg(session, comId);
    text += QStringLiteral("          <Action>%1</Action>\n").arg(action);
    if (!version.isNull())
        text += QStringLiteral("          <Version>%1</Version>\n").arg(version);
    text += QStringLiteral("          <Query>%1</Query>\n").arg(query);
    // Each extra pair becomes an element named by its first member, in the order given.
    for (const auto &field : extra)
        text += QStringLiteral("          <%1>%2</%1>\n").arg(field.first, field.second);
    text += QStringLiteral("        </xml>\n      </job>\n    </Mob>\n  </soap:Body>\n</soap:Envelope>\n");
    return compactXml(text).toUtf8();
}

// Builds the one-line layout with no whitespace, so no compacting is needed. Version is always
// 1.0, and a Query element appears only if the caller puts it in extra.
QByteArray compact(const QString &session, const QString &comId, const QString &action, const Fields &extra)
{
    QString elements = QStringLiteral("<Action>%1</Action><Version>1.0</Version>").arg(textNodeEscape(action));
    for (const auto &field : extra)
        elements += QStringLiteral("<%1>%2</%1>").arg(field.first, textNodeEscape(field.second));
    // The comId is inserted as given, unlike the session, action and field values.
    return QStringLiteral("<soap:Envelope xmlns:soap=\"%1\"><soap:Body><Mob xmlns=\"%2\"><Session>%3</Session><job>"
                          "<xml ComId=\"%4\">%5</xml></job></Mob></soap:Body></soap:Envelope>")
        .arg(kEnv, kNamespace, textNodeEscape(session), comId, elements)
        .toUtf8();
}

// SX layout with tab indentation. The session, action and trimmed query go through escape5, Page
// is always 0, and rawExtra is inserted as raw XML.
QByteArray sx(const QString &session, const QString &comId, const QString &action, const QString &query,
              const QString &rawExtra)
{
    const auto tabs = [](int n) { return QString(n, QLatin1Char('\t')); };
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    text += QStringLiteral("<soap:Envelope xmlns:xsi=\"%1\"\n").arg(kXsi);
    text += tabs(4) + QStringLiteral("xmlns:xsd=\"%1\"\n").arg(kXsd);
    text += tabs(4) + QStringLiteral("xmlns:soap=\"%1\">\n").arg(kEnv);
    text += tabs(1) + QStringLiteral("<soap:Body>\n") + tabs(2) + QStringLiteral("<SX xmlns=\"%1\">\n").arg(kNamespace);
    text += tabs(3) + QStringLiteral("<Session>%1</Session>\n").arg(escape5(session));
    // xmlns="" takes the inner xml element out of the service's default namespace.
    text +=
        tabs(3) + QStringLiteral("<job>\n") + tabs(4) + QStringLiteral("<xml xmlns=\"\" ComId=\"%1\">\n").arg(comId);
    text += tabs(5) + QStringLiteral("<Action>%1</Action>\n").arg(escape5(action));
    text += tabs(5) + QStringLiteral("<Version>1.0</Version>\n");
    text += tabs(5) + QStringLiteral("<Query>%1</Query>\n").arg(escape5(query.trimmed()));
    text += tabs(5) + QStringLiteral("<Page>0</Page>\n");
    // With an empty rawExtra this line holds only tabs, which compactXml then removes.
    text += tabs(5) + rawExtra + QLatin1Char('\n');
    text += tabs(4) + QStringLiteral("</xml>\n") + tabs(3) + QStringLiteral("</job>\n") + tabs(2) +
            QStringLiteral("</SX>\n") + tabs(1) + QStringLiteral("</soap:Body>\n</soap:Envelope>\n");
    return compactXml(text).toUtf8();
}

// Sign-in envelope: the user name and password are escaped, and the IP and Programa values are
// fixed.
QByteArray access(const QString &user, const QString &password)
{
    const QString pad15(15, QLatin1Char(' '));
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    text += QStringLiteral("<soap:Envelope xmlns:xsi=\"%1\"\n").arg(kXsi);
    text += pad15 + QStringLiteral("xmlns:xsd=\"%1\"\n").arg(kXsd);
    text += pad15 + QStringLiteral("xmlns:soap=\"%1\">\n").arg(kEnv);
    text += QStringLiteral("  <soap:Body>\n    <Access xmlns=\"%1\">\n").arg(kNamespace);
    text += QStringLiteral("      <Username>%1</Username>\n").arg(escape5(user));
    text += QStringLiteral("      <Password>%1</Password>\n").arg(escape5(password));
    text += QStringLiteral("      <IP>macos:pos</IP>\n      <Programa>POS</Programa>\n");
    text += QStringLiteral("    </Access>\n  </soap:Body>\n</soap:Envelope>");
    return compactXml(text).toUtf8();
}

} // namespace envelope

namespace answer {

// Drops any prefix, so soap:Body and Body compare equal. With no colon lastIndexOf gives -1 and
// mid(0) returns the whole name.
static QString localName(const pugi::xml_node &node)
{
    const QString name = QString::fromUtf8(node.name());
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

// Depth-first walk. Each element with the row name becomes one map from its child elements' local
// names to their text, and its inside is not searched further; every other element is searched
// recursively. A repeated child name keeps its last value, because QMap::insert replaces.
static void collect(const pugi::xml_node &node, const QString &rowName, QList<RowMap> *out)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (localName(child) == rowName) {
            RowMap row;
            for (pugi::xml_node cell = child.first_child(); cell; cell = cell.next_sibling())
                if (cell.type() == pugi::node_element)
                    row.insert(localName(cell), QString::fromUtf8(cell.child_value()));
            out->append(row);
        } else {
            collect(child, rowName, out);
        }
    }
}

// A body that does not parse gives an empty list, the same as a body with no rows.
QList<RowMap> rows(const QByteArray &body, const QString &rowName)
{
    pugi::xml_document doc;
    QList<RowMap> out;
    if (doc.load_buffer(body.constData(), size_t(body.size())))
        collect(doc, rowName, &out);
    return out;
}

// Returns the first match in document order, checking each element before its descendants, or a
// null node.
static pugi::xml_node find(const pugi::xml_node &node, const QString &name)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (localName(child) == name)
            return child;
        if (pugi::xml_node found = find(child, name))
            return found;
    }
    return {};
}

// A parse failure and a missing element both give a null QString, which callers test with isNull.
QString first(const QByteArray &body, const QString &name)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(body.constData(), size_t(body.size())))
        return {};
    const pugi::xml_node node = find(doc, name);
    return node ? QString::fromUtf8(node.text().get()) : QString();
}

bool isFault(const QByteArray &body)
{
    // A plain byte search that matches only the exact text <soap:Fault>.
    return body.contains("<soap:Fault>");
}

} // namespace answer

// Whatever the caller passes, the data folder, port and address are replaced by the temporary
// folder, port 0 and loopback. An empty seed becomes demo, the data the demo credentials belong
// to.
TestBackoffice::TestBackoffice(ServerOptions options)
{
    options.dataDir = m_dir.path();
    options.port = 0;
    options.listenAddress = QHostAddress::LocalHost;
    if (options.seed.isEmpty())
        options.seed = QStringLiteral("demo");
    m_started = m_server.start(options, &m_error);
    // On a failed start m_error holds the reason and no CA is added; callers check started()
    // first.
    if (!m_started)
        return;
    // Keeps the default CAs and adds the server's own, so HTTPS to localhost verifies against the
    // test CA.
    m_ssl = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> cas = m_ssl.caCertificates();
    cas += QSslCertificate::fromPath(m_server.caPath());
    m_ssl.setCaCertificates(cas);
}

QString TestBackoffice::baseUrl() const
{
    // Uses the port the server actually bound, because the options asked for port 0.
    return QStringLiteral("https://localhost:%1").arg(m_server.port());
}

HttpReply TestBackoffice::send(const QByteArray &verb, const QString &path, const QByteArray &body,
                               const QByteArray &soapAction)
{
    QNetworkRequest request(QUrl(baseUrl() + path));
    request.setSslConfiguration(m_ssl);
    if (!soapAction.isEmpty())
        request.setRawHeader("SOAPAction", soapAction);
    // Asks the server to close the connection after each answer.
    request.setRawHeader("Connection", "close");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
    QNetworkReply *reply = m_nam.sendCustomRequest(request, verb, body);
    HttpReply out;
    // Waits up to 30000 ms while processing events. On timeout the reply is aborted and marked
    // failed, but whatever status and body it has are still read.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 30000)) {
        reply->abort();
        out.failed = true;
    }
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // The status attribute is 0 when no HTTP answer arrived, for example on a TLS error or an
    // abort, so that case is also marked failed.
    if (out.status == 0)
        out.failed = true;
    // deleteLater frees the reply once control is back in the event loop, after its data has been
    // copied into out.
    reply->deleteLater();
    return out;
}

HttpReply TestBackoffice::post(const QString &operation, const QByteArray &body, const QString &path)
{
    // For example, operation Mob sends the namespace followed by Mob as the SOAPAction.
    return send("POST", path, body, (envelope::kNamespace + operation).toUtf8());
}

// Writes the whole HTTP request by hand, with Content-Length taken from the body size. It returns
// empty if the TLS handshake does not finish within 10000 ms, and also when the server closes
// without sending anything.
QByteArray TestBackoffice::rawPost(const QByteArray &body)
{
    QSslSocket socket;
    socket.setSslConfiguration(m_ssl);
    socket.connectToHostEncrypted(QStringLiteral("localhost"), m_server.port());
    if (!QTest::qWaitFor([&socket] { return socket.isEncrypted(); }, 10000))
        return {};
    socket.write("POST /service.asmx HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/xml; charset=utf-8\r\n"
                 "SOAPAction: " +
                 (envelope::kNamespace + QStringLiteral("Mob")).toUtf8() +
                 "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray received;
    // Reads inside the wait so bytes are collected as they arrive. The read afterwards picks up
    // anything buffered after the last check.
    const bool closed = QTest::qWaitFor(
        [&] {
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        20000);
    received += socket.readAll();
    // If the server is still connected after 20000 ms, a marker is appended so a failed check
    // shows it.
    return closed ? received : received + "(connection still open)";
}

HttpReply TestBackoffice::get(const QString &path)
{
    return send("GET", path);
}

HttpReply TestBackoffice::mob(const QString &session, const QString &comId, const QString &action,
                              const QString &version, const QString &query, const Fields &extra)
{
    return post(QStringLiteral("Mob"), envelope::mob(session, comId, action, version, query, extra));
}

QString TestBackoffice::signIn(const QString &user, const QString &password)
{
    const HttpReply reply = post(QStringLiteral("Access"), envelope::access(user, password));
    // The token is the text of the first Sessao element. An answer without one gives a null
    // string.
    return answer::first(reply.body, QStringLiteral("Sessao"));
}

// The counter is zero-padded to at least three digits and only grows, so ids from one client
// differ even within the same millisecond. Past 999 it simply takes more digits.
QString TestBackoffice::nextComId()
{
    // Same shape as the client's ids: letters/digits, time stamp, counter.
    return QStringLiteral("t0") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz")) +
           QStringLiteral("%1").arg(++m_counter, 3, 10, QLatin1Char('0'));
}

} // namespace backoffice::test
