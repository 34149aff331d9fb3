/*
 * Turns an Access exchange into a session record and applies the demo sign-in rules. access builds
 * the Access envelope with the client address and posts it. parseAccessAnswer loads the answer
 * with pugixml and fills each GlobalData field from the first element of its local name anywhere
 * in the document. It then gathers the accessible companies from every element that has a direct
 * Empresa child. The demo check links demoApiOverrideUri and shouldPersistLoginCredentials: a demo
 * sign-in gets a fixed backoffice endpoint, and its credentials are not kept.
 */
#include "signin/sign_in_service.h"

#include "config/pos_settings.h"
#include "platform/biometric_login_service.h"
#include "soap/shared_functions.h"
#include "soap/soap_envelope.h"
#include "soap/soap_settings.h"

#include <QSet>

#include <pugixml.hpp>

namespace pos {

namespace {

// Accepted spellings of the header element, tried in this order. firstNonBlank uses the first one
// that has text, and directText compares them ignoring case.
const QStringList kHeaderNames = {
    QStringLiteral("Cabecalho"),           QStringLiteral(u"Cabeçalho"),          QStringLiteral("Empresa_Cabecalho"),
    QStringLiteral("Cabecalho_Empresa"),   QStringLiteral("UE_Empresa_Cabecalho"), QStringLiteral("Ue_Empresa_Cabecalho"),
    QStringLiteral("ue_empresa_cabecalho"), QStringLiteral("UE.Empresa.Cabecalho"), QStringLiteral("ue.empresa.cabecalho"),
    QStringLiteral("Empresa.Cabecalho")};

// Drops a namespace prefix: "soap:Body" gives "Body", and a name without a colon comes back whole.
QString localName(const pugi::xml_node &node)
{
    const QString name = QString::fromUtf8(node.name());
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

// Joins the text and CDATA of the node and of all its descendant elements in document order, so
// "<a>x<b>y</b>z</a>" gives "xyz". Comments and processing instructions add nothing.
QString innerText(const pugi::xml_node &node)
{
    QString text;
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += QString::fromUtf8(child.value());
        } else if (child.type() == pugi::node_element) {
            text += innerText(child);
        }
    }
    return text;
}

// The first element of that local name anywhere, in document order.
pugi::xml_node firstElement(const pugi::xml_node &root, const QString &name)
{
    // Depth-first: a child's whole subtree is searched before its next sibling, so the earliest
    // match in document order wins. When nothing matches, the null node it returns tests as false.
    for (pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        if (localName(child) == name) {
            return child;
        }
        if (pugi::xml_node found = firstElement(child, name)) {
            return found;
        }
    }
    return {};
}

QString firstText(const pugi::xml_node &root, const QString &name)
{
    // An element that is present but empty and an element that is missing both give an empty
    // string.
    const pugi::xml_node node = firstElement(root, name);
    return node ? innerText(node) : QString();
}

// The first name whose first element has non-blank text gives that text, trimmed.
QString firstNonBlank(const pugi::xml_node &root, const QStringList &names)
{
    // A blank element does not end the search. With names {"POS","TPV"}, the answer "<POS>
    // </POS><TPV>1</TPV>" gives "1".
    for (const QString &name : names) {
        const QString text = firstText(root, name).trimmed();
        if (!text.isEmpty()) {
            return text;
        }
    }
    return {};
}

// Trimmed text of the first direct child (document order) named one of names (any case) with
// non-blank text.
QString directText(const pugi::xml_node &node, const QStringList &names)
{
    // Only direct children are compared, unlike firstElement. A matching child with blank text is
    // passed over, so a later matching sibling can still supply the text.
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        const QString name = localName(child).toLower();
        if (std::any_of(names.begin(), names.end(), [&](const QString &n) { return n.toLower() == name; })) {
            const QString text = innerText(child).trimmed();
            if (!text.isEmpty()) {
                return text;
            }
        }
    }
    return {};
}

// Every element with a direct, non-blank Empresa child counts as a company, at any depth. The
// recursion also enters matched elements, so companies nested inside another company record are
// found as well.
void collectCompanies(const pugi::xml_node &node, const std::function<void(QString, QString, QString)> &add)
{
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        const QString code = directText(child, {QStringLiteral("Empresa")});
        if (!code.isEmpty()) {
            add(code, directText(child, {QStringLiteral("Descricao"), QStringLiteral("Nome"), QStringLiteral("Empresa_Nome")}),
                directText(child, kHeaderNames));
        }
        collectCompanies(child, add);
    }
}

QList<AccessibleCompany> parseAccessibleCompanies(const pugi::xml_document &document, const QString &cabecalho,
                                                  const QString &descricao, const QString &empresa)
{
    // Companies in document order, de-duplicated by trimmed code ignoring case. An "e1" after "E1"
    // is dropped, and the first entry keeps its description and header.
    QList<AccessibleCompany> companies;
    QSet<QString> seen;
    const auto add = [&](QString code, QString description, QString header) {
        code = code.trimmed();
        if (code.isEmpty() || seen.contains(code.toLower())) {
            return;
        }
        seen.insert(code.toLower());
        companies.append({code, description.trimmed(), header.trimmed()});
    };
    collectCompanies(document, add);
    // The session's own company is added last, and only when no listed company has the same code.
    // An answer without a company list therefore still gives one entry whenever Empresa has text.
    add(empresa, descricao, cabecalho);
    return companies;
}

} // namespace

QString SignInService::demoUsername()
{
    return PosSettings::value(kDemoUsernameKey, QStringLiteral("Test"));
}

QString SignInService::demoPassword()
{
    return PosSettings::value(kDemoPasswordKey, QStringLiteral("vexa"));
}

bool SignInService::isDemoLogin(const QString &user, const QString &password)
{
    // Only the user name is trimmed and case-folded. " test " matches "Test", but a password with
    // extra spaces does not match.
    return user.trimmed().compare(demoUsername(), Qt::CaseInsensitive) == 0 && password == demoPassword();
}

TestCountry SignInService::resolveTestCountry(TestCountry testCountry, const QString &region)
{
    if (testCountry != TestCountry::automatic) {
        return testCountry;
    }
    // " br" and "Br" both count as Brazil. An empty region or any other region gives Portugal.
    return region.trimmed().toUpper() == QLatin1String("BR") ? TestCountry::brazil : TestCountry::portugal;
}

std::optional<QString> SignInService::demoApiOverrideUri(const QString &user, const QString &password,
                                                         const QString &region, TestCountry testCountry)
{
    if (!isDemoLogin(user, password)) {
        return std::nullopt;
    }
    const QString host = resolveTestCountry(testCountry, region) == TestCountry::brazil
                             ? PosSettings::demoBackofficeHost()
                             : PosSettings::defaultBackofficeHost();
    const auto uri = SharedFunctions::normalizeApiUri(QStringLiteral("https://") + host + QStringLiteral("/service.asmx"));
    if (!uri) {
        return std::nullopt;
    }
    return uri->toString();
}

bool SignInService::shouldPersistLoginCredentials(const QString &user, const QString &password)
{
    // Demo credentials are never kept; any other pair is.
    return !isDemoLogin(user, password);
}

bool SignInService::shouldOpenConfigurationAfterLogin(const std::optional<AppConfig> &config)
{
    // Having no stored configuration also sends the operator to configuration.
    return !config || !config->isComplete();
}

QCoro::Task<std::optional<QString>> SignInService::access(QString user, QString password,
                                                          std::optional<QString> endpoint)
{
    // The SOAP action is the namespace followed by "Access", and the same namespace goes into the
    // envelope.
    const QString ns = SoapSettings::namespaceUri();
    const QString envelope = SoapEnvelope::access(user, password, ClientIdentityService::clientIp(), ns);
    co_return co_await SharedFunctions::soapPost(ns + QStringLiteral("Access"), envelope, endpoint, false);
}

GlobalData SignInService::parseAccessAnswer(const QString &answer, std::optional<QString> apiOverride)
{
    pugi::xml_document document;
    const QByteArray utf8 = answer.toUtf8();
    // The text is parsed as UTF-8 whatever its XML declaration says. A document without a root
    // element counts as malformed too.
    if (!document.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()), pugi::parse_default,
                              pugi::encoding_utf8)
        || !document.document_element()) {
        throw AccessAnswerError("the sign-in answer is not well-formed XML");
    }
    GlobalData session;
    // Each field takes the first element of its name in document order, wherever it lies. A
    // missing element leaves the field empty.
    session.empresa = firstText(document, QStringLiteral("Empresa"));
    session.sessao = firstText(document, QStringLiteral("Sessao"));
    session.codigoLingua = firstText(document, QStringLiteral("Codigo_Lingua"));
    session.lingua = firstText(document, QStringLiteral("Lingua"));
    session.userId = firstText(document, QStringLiteral("UserID"));
    session.pais = firstText(document, QStringLiteral("Pais"));
    session.utilizador = firstText(document, QStringLiteral("Utilizador"));
    session.tela = firstText(document, QStringLiteral("Tela"));
    session.nivel = firstText(document, QStringLiteral("Nivel"));
    session.descricao = firstText(document, QStringLiteral("Descricao"));
    session.caminho = firstText(document, QStringLiteral("Caminho"));
    session.tela1 = firstText(document, QStringLiteral("Tela1"));
    // These access fields accept several spellings and skip blank ones, unlike the fields above,
    // which take the first element even when it is blank.
    session.cabecalho = firstNonBlank(document, kHeaderNames);
    session.posAccess = firstNonBlank(document, {QStringLiteral("POS"), QStringLiteral("Pos"), QStringLiteral("TPV"),
                                                 QStringLiteral("Tpv")});
    session.vendedorAccess = firstNonBlank(document, {QStringLiteral("Vendedor"), QStringLiteral("vendedor"),
                                                      QStringLiteral("Vendeddor"), QStringLiteral("vendeddor")});
    session.stockAccess =
        firstNonBlank(document, {QStringLiteral("iDepot"), QStringLiteral("IDepot"), QStringLiteral("Stock")});
    session.apiOverride = std::move(apiOverride);
    // The header, description and company already read are passed on, so the session's own company
    // can close the list.
    session.companies = parseAccessibleCompanies(document, session.cabecalho, session.descricao, session.empresa);
    return session;
}

} // namespace pos
