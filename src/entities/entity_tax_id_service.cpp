/*
 * Decides whether a tax number is acceptable for a country, first offline and then, for EU
 * countries, through the VIES checkVat SOAP service. countryCode() and normalize() reduce input to
 * a canonical code and a bare number, and locallyValid() applies per-country format and
 * check-digit rules. validate() chains these and then calls request(), which posts the envelope
 * and reads the answer with small namespace-aware helpers over pugixml. validate() shares one
 * running request per code and number through m_pending, and every online failure ends as
 * unavailable rather than as an error.
 */
#include "entities/entity_tax_id_service.h"

#include "config/pos_settings.h"
#include "entities/final_consumer.h"
#include "soap/pos_network.h"
#include "soap/shared_functions.h"
#include "soap/xml_escape.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>

#include <pugixml.hpp>

namespace pos {

namespace {

const QString kSoapEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kSchemaInstanceNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
const QString kDefaultViesEndpoint =
    QStringLiteral("https://ec.europa.eu/taxation_customs/vies/services/checkVatService");
const QString kDefaultViesNamespace = QStringLiteral("urn:ec.europa.eu:taxud:vies:services:checkVat:types");

// Both GR and EL are listed, but validate() only tests the output of countryCode(), which turns GR
// into EL.
const QStringList kViesCountries = {"AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "FI", "FR",
                                    "DE", "GR", "EL", "HU", "IE", "IT", "LV", "LT", "LU", "MT",
                                    "NL", "PL", "PT", "RO", "SK", "SI", "ES", "SE", "XI"};

bool allDigits(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool matches(const QString &text, const char *pattern)
{
    // Compiles the pattern on each call. The patterns used here are anchored with ^ and $, so they
    // must match the whole text.
    return QRegularExpression(QLatin1String(pattern)).match(text).hasMatch();
}

bool portugueseValid(const QString &n)
{
    if (!allDigits(n) || n.size() != 9) {
        return false;
    }
    // The final consumer's numbers are accepted before the check-digit rule, which they need not
    // satisfy.
    if (finalConsumer::isPortugueseNumber(n)) {
        return true;
    }
    if (n.at(0) == u'0' || n.at(0) == u'4') {
        return false;
    }
    // Weights 9 down to 2 over the first eight digits, modulo 11. For 12345678 the sum is 156, 156
    // % 11 is 2 and 11 - 2 = 9, so 123456789 passes; a remainder of 0 or 1 gives check digit 0.
    int sum = 0;
    for (int i = 0; i < 8; ++i) {
        sum += n.at(i).digitValue() * (9 - i);
    }
    const int r = sum % 11;
    const int check = 11 - r < 10 ? 11 - r : 0;
    return n.at(8).digitValue() == check;
}

bool italianValid(const QString &n)
{
    if (!allDigits(n) || n.size() != 11) {
        return false;
    }
    // Digits at odd positions are doubled and reduced by 9 when above 8, and the rest are added as
    // they are. The last digit must bring the sum up to a multiple of 10.
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
        int digit = n.at(i).digitValue();
        if (i % 2 == 1) {
            digit *= 2;
            if (digit > 8) {
                digit -= 9;
            }
        }
        sum += digit;
    }
    return n.at(10).digitValue() == (10 - sum % 10) % 10;
}

bool spanishValid(const QString &n)
{
    // Eight digits and a letter: the letter must be the one the table holds at the number modulo
    // 23. The other shapes are checked by pattern only.
    if (matches(n, "^\\d{8}[A-Z]$")) {
        static const QString letters = QStringLiteral("TRWAGMYFPDXBNJZSQVHLCKE");
        return n.at(8) == letters.at(n.left(8).toLongLong() % 23);
    }
    return matches(n, "^(\\d{8}[A-Z]|[XYZ]\\d{7}[A-Z]|[ABCDEFGHJNPQRSUVW]\\d{7}[0-9A-J])$");
}

// --- namespace-aware reading over pugixml (which keeps prefixes as written) ---

QString localName(const pugi::xml_node &node)
{
    const QString name = QString::fromUtf8(node.name());
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

// Looks up the xmlns or xmlns:prefix declaration for the name's prefix, on the node and then on
// each ancestor, nearest first. An undeclared prefix yields an empty string.
QString namespaceOf(const pugi::xml_node &node, const QString &qualifiedName)
{
    const qsizetype colon = qualifiedName.indexOf(QLatin1Char(':'));
    const QByteArray declaration =
        colon < 0 ? QByteArrayLiteral("xmlns") : QByteArrayLiteral("xmlns:") + qualifiedName.left(colon).toUtf8();
    for (pugi::xml_node scope = node; scope; scope = scope.parent()) {
        if (const pugi::xml_attribute attribute = scope.attribute(declaration.constData())) {
            return QString::fromUtf8(attribute.value());
        }
    }
    return {};
}

bool isElement(const pugi::xml_node &node, const QString &ns, const QString &name)
{
    // Compares the local part of the name and the namespace its prefix resolves to, so
    // soap:Envelope and env:Envelope match alike when both prefixes are bound to the same URI.
    return node.type() == pugi::node_element && localName(node) == name
           && namespaceOf(node, QString::fromUtf8(node.name())) == ns;
}

pugi::xml_node child(const pugi::xml_node &parent, const QString &ns, const QString &name)
{
    for (pugi::xml_node node : parent.children()) {
        if (isElement(node, ns, name)) {
            return node;
        }
    }
    return {};
}

// Searches depth-first in document order: a node's own subtree is searched before its next
// sibling.
pugi::xml_node descendant(const pugi::xml_node &parent, const QString &ns, const QString &name)
{
    for (pugi::xml_node node : parent.children()) {
        if (isElement(node, ns, name)) {
            return node;
        }
        if (pugi::xml_node found = descendant(node, ns, name)) {
            return found;
        }
    }
    return {};
}

// Returns empty for a missing child, for one marked xsi:nil true or 1, and for text made only of
// dashes, dots and blanks, such as "---", so such values compare as absent.
QString field(const pugi::xml_node &response, const QString &ns, const QString &name)
{
    const pugi::xml_node node = child(response, ns, name);
    if (!node) {
        return {};
    }
    for (pugi::xml_attribute attribute : node.attributes()) {
        const QString qualified = QString::fromUtf8(attribute.name());
        const qsizetype colon = qualified.indexOf(QLatin1Char(':'));
        if (colon > 0 && qualified.mid(colon + 1) == QLatin1String("nil")
            && namespaceOf(node, qualified) == kSchemaInstanceNs) {
            const QString value = QString::fromUtf8(attribute.value()).trimmed();
            if (value == QLatin1String("true") || value == QLatin1String("1")) {
                return {};
            }
        }
    }
    const QString text = QString::fromUtf8(node.text().get()).trimmed();
    static const QRegularExpression placeholder(QStringLiteral("^[-.\\s]*$"));
    return placeholder.match(text).hasMatch() ? QString() : text;
}

EntityTaxIdResult withStatus(EntityTaxIdStatus status)
{
    EntityTaxIdResult result;
    result.status = status;
    return result;
}

} // namespace

// One running check, shared by every caller that asks for the same code and number meanwhile.
struct EntityTaxIdService::Pending : public QObject
{
    Q_OBJECT

public:
    std::optional<EntityTaxIdResult> result;

Q_SIGNALS:
    void done();
};

EntityTaxIdService::EntityTaxIdService(QObject *parent)
    : QObject(parent)
{
}

EntityTaxIdService::~EntityTaxIdService() = default;

// Trims and upper-cases, then maps GR to EL, so " gr " gives EL.
QString EntityTaxIdService::countryCode(const QString &country)
{
    const QString code = country.trimmed().toUpper();
    return code == QLatin1String("GR") ? QStringLiteral("EL") : code;
}

// Strips blanks, dots, dashes and slashes and drops a leading country code, so for PT, "pt
// 123.456.789" becomes 123456789. For Greece both an EL and a GR prefix are removed.
QString EntityTaxIdService::normalize(const QString &country, const QString &number)
{
    static const QRegularExpression separators(QStringLiteral("[\\s.\\-/]"));
    QString n = number.trimmed().toUpper();
    n.remove(separators);
    const QString code = countryCode(country);
    if (!code.isEmpty() && n.startsWith(code)) {
        n = n.mid(code.size());
    }
    if (code == QLatin1String("EL") && n.startsWith(QLatin1String("GR"))) {
        n = n.mid(2);
    }
    return n;
}

// A blank number counts as valid here; validate() reports it as empty before asking. Countries
// without a branch below get nullopt, which validate() lets through to VIES.
std::optional<bool> EntityTaxIdService::locallyValid(const QString &country, const QString &number)
{
    if (number.trimmed().isEmpty()) {
        return true;
    }
    const QString n = normalize(country, number);
    static const QRegularExpression alphanumeric(QStringLiteral("^[A-Z0-9]+$"));
    if (n.isEmpty() || !alphanumeric.match(n).hasMatch()) {
        return false;
    }
    const QString c = countryCode(country);
    if (c == QLatin1String("PT")) {
        return portugueseValid(n);
    }
    if (c == QLatin1String("IT")) {
        return italianValid(n);
    }
    if (c == QLatin1String("BE")) {
        // The first eight digits modulo 97 plus the last two must equal 97: 0000000196 passes,
        // since 1 + 96 = 97.
        return allDigits(n) && n.size() == 10 && n.left(8).toLongLong() % 97 + n.right(2).toInt() == 97;
    }
    if (c == QLatin1String("LU")) {
        // The first six digits modulo 89 must equal the last two: 00010011 passes, since 100 % 89
        // = 11.
        return allDigits(n) && n.size() == 8 && n.left(6).toLongLong() % 89 == n.right(2).toInt();
    }
    if (c == QLatin1String("FR")) {
        return matches(n, "^[A-Z0-9]{2}\\d{9}$");
    }
    if (c == QLatin1String("ES")) {
        return spanishValid(n);
    }
    if (c == QLatin1String("NL")) {
        return matches(n, "^\\d{9}B\\d{2}$");
    }
    if (c == QLatin1String("IE")) {
        return matches(n, "^(\\d{7}[A-Z]{1,2}|\\d[A-Z]\\d{5}[A-Z]{2})$");
    }
    if (c == QLatin1String("AT")) {
        return matches(n, "^U?\\d{8}$");
    }
    return std::nullopt;
}

bool EntityTaxIdService::isViesCountry(const QString &code)
{
    return kViesCountries.contains(code);
}

QUrl EntityTaxIdService::viesEndpoint()
{
    return QUrl(PosSettings::value(kViesEndpointKey, kDefaultViesEndpoint));
}

QString EntityTaxIdService::viesNamespace()
{
    return PosSettings::value(kViesNamespaceKey, kDefaultViesNamespace);
}

QCoro::Task<EntityTaxIdResult> EntityTaxIdService::validate(QString country, QString number)
{
    if (number.trimmed().isEmpty()) {
        co_return withStatus(EntityTaxIdStatus::empty);
    }
    // Comparing with false lets nullopt, a country with no local rule, continue.
    if (locallyValid(country, number) == false) {
        co_return withStatus(EntityTaxIdStatus::invalid);
    }
    const QString code = countryCode(country);
    if (!isViesCountry(code)) {
        co_return withStatus(EntityTaxIdStatus::unchecked);
    }
    QString n = normalize(country, number);
    // The final consumer's numbers count as checked without a request.
    if (code == QLatin1String("PT") && finalConsumer::isPortugueseNumber(n)) {
        co_return withStatus(EntityTaxIdStatus::checked);
    }
    // An Austrian number is sent with its U prefix, added when the user left it out, so 12345678
    // and U12345678 share one key and one request.
    if (code == QLatin1String("AT") && !n.startsWith(QLatin1Char('U'))) {
        n.prepend(QLatin1Char('U'));
    }

    const QString key = code + QLatin1Char(':') + n;
    // A caller arriving while the same check runs waits for its done signal instead of sending
    // again. If the result is already set it returns at once; if done arrives without one, it
    // falls back to unavailable.
    if (const auto running = m_pending.value(key)) {
        if (!running->result) {
            co_await qCoro(running.get(), &Pending::done);
        }
        co_return running->result.value_or(withStatus(EntityTaxIdStatus::unavailable));
    }
    // The shared_ptr keeps the Pending alive for waiters even after its entry leaves m_pending.
    auto pending = std::make_shared<Pending>();
    m_pending.insert(key, pending);
    // The service may be destroyed during the request. The QPointer guards the map access, while
    // the local shared_ptr still lets the signal reach waiters.
    QPointer<EntityTaxIdService> self(this);
    const EntityTaxIdResult result = co_await request(code, n);
    pending->result = result;
    if (self) {
        self->m_pending.remove(key);
    }
    // The entry is removed before the signal, so a call made after this point starts a fresh
    // request instead of reusing this result.
    Q_EMIT pending->done();
    co_return result;
}

QCoro::Task<EntityTaxIdResult> EntityTaxIdService::request(QString code, QString number)
{
    const QString ns = viesNamespace();
    const QString body = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                        "<soap:Envelope xmlns:soap=\"%1\"><soap:Body>"
                                        "<checkVat xmlns=\"%2\"><countryCode>%3</countryCode>"
                                        "<vatNumber>%4</vatNumber></checkVat></soap:Body></soap:Envelope>")
                             .arg(xmlEscape(kSoapEnvelopeNs), xmlEscape(ns), xmlEscape(code), xmlEscape(number));

    QNetworkRequest request(viesEndpoint());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("text/xml"));
    request.setRawHeader(QByteArrayLiteral("SOAPAction"), QByteArrayLiteral("\"\""));
    request.setRawHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
    // With manual redirects, a 3xx answer keeps its status, which fails the 200 test below and
    // gives unavailable.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setSslConfiguration(SharedFunctions::tlsConfiguration());

    const PosNetwork::Lease network = PosNetwork::acquire(request.sslConfiguration());
    // The reply is freed through DeleteLater when this coroutine ends, on every return path.
    const std::unique_ptr<QNetworkReply, DeleteLater> owner(network.manager()->post(request, body.toUtf8()));
    QNetworkReply *reply = owner.get();
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    // Aborts the reply after kViesTimeout. The flag separates a timeout from other errors, though
    // both lead to unavailable.
    QObject::connect(&limit, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    limit.start(kViesTimeout);
    co_await reply;
    limit.stop();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    const bool failed = timedOut || reply->error() != QNetworkReply::NoError || status != 200;
    if (failed) {
        co_return withStatus(EntityTaxIdStatus::unavailable);
    }

    pugi::xml_document document;
    // Default flags leave DOCTYPE content unparsed and expand no custom entities.
    if (!document.load_buffer(answer.constData(), static_cast<size_t>(answer.size()), pugi::parse_default,
                              pugi::encoding_utf8)) {
        co_return withStatus(EntityTaxIdStatus::unavailable);
    }
    const pugi::xml_node envelope = document.document_element();
    if (!isElement(envelope, kSoapEnvelopeNs, QStringLiteral("Envelope"))) {
        co_return withStatus(EntityTaxIdStatus::unavailable);
    }
    const pugi::xml_node soapBody = child(envelope, kSoapEnvelopeNs, QStringLiteral("Body"));
    // A Fault anywhere under the Body makes the answer unavailable, not a verdict.
    if (!soapBody || descendant(soapBody, kSoapEnvelopeNs, QStringLiteral("Fault"))) {
        co_return withStatus(EntityTaxIdStatus::unavailable);
    }
    const pugi::xml_node response = descendant(soapBody, ns, QStringLiteral("checkVatResponse"));
    if (!response) {
        co_return withStatus(EntityTaxIdStatus::unavailable);
    }
    // The answer must echo the code and number that were sent. Any mismatch is treated as
    // unavailable, not as a verdict on either number.
    if (field(response, ns, QStringLiteral("countryCode")) != code
        || field(response, ns, QStringLiteral("vatNumber")) != number) {
        co_return withStatus(EntityTaxIdStatus::unavailable);
    }
    const QString valid = field(response, ns, QStringLiteral("valid"));
    // Only an explicit false/0 means not registered and only true/1 means checked; a missing or
    // other value falls through to unavailable.
    if (valid == QLatin1String("false") || valid == QLatin1String("0")) {
        co_return withStatus(EntityTaxIdStatus::notRegistered);
    }
    if (valid == QLatin1String("true") || valid == QLatin1String("1")) {
        EntityTaxIdResult result = withStatus(EntityTaxIdStatus::checked);
        result.name = field(response, ns, QStringLiteral("name"));
        result.address = field(response, ns, QStringLiteral("address"));
        co_return result;
    }
    co_return withStatus(EntityTaxIdStatus::unavailable);
}

} // namespace pos

#include "entity_tax_id_service.moc"
