#include "classic_layout_repository.h"

#include "classic_pos_repository.h"
#include "pos_error.h"

#include <pugixml.hpp>

#include <string_view>

namespace pos {

namespace {

constexpr int layoutDepthLimit = 6;

QString faultText()
{
    return QStringLiteral("Erro SOAP ao ler o XML do POS.");
}

QString notFoundText()
{
    return QStringLiteral("O Soap_Mob não devolveu Familias de S_POS_XML.");
}

std::string_view localName(const pugi::xml_node &node)
{
    const std::string_view name = node.name();
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool isElement(const pugi::xml_node &node)
{
    return node.type() == pugi::node_element;
}

// The next element after node in document order, staying inside root; no recursion, so a deeply
// nested answer cannot exhaust the stack.
pugi::xml_node nextElement(pugi::xml_node node, const pugi::xml_node &root)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (isElement(child)) {
            return child;
        }
    }
    while (node && node != root) {
        for (pugi::xml_node sibling = node.next_sibling(); sibling; sibling = sibling.next_sibling()) {
            if (isElement(sibling)) {
                return sibling;
            }
        }
        node = node.parent();
    }
    return {};
}

bool hasElementChild(const pugi::xml_node &node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (isElement(child)) {
            return true;
        }
    }
    return false;
}

// Every text and CDATA below node, in document order.
void appendInnerText(const pugi::xml_node &node, QByteArray &out)
{
    pugi::xml_node current = node.first_child();
    while (current) {
        if (current.type() == pugi::node_pcdata || current.type() == pugi::node_cdata) {
            out.append(current.value());
        }
        if (current.first_child()) {
            current = current.first_child();
            continue;
        }
        while (current && current != node && !current.next_sibling()) {
            current = current.parent();
        }
        if (!current || current == node) {
            break;
        }
        current = current.next_sibling();
    }
}

QByteArray innerText(const pugi::xml_node &node)
{
    QByteArray out;
    appendInnerText(node, out);
    return out;
}

std::string_view skipLeadingSpace(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
        ++i;
    }
    return text.substr(i);
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

enum class OnMalformed { Fail, Skip };

bool isResultCarrier(std::string_view name)
{
    return (name.size() >= 6 && name.substr(name.size() - 6) == "Result") || name == "string" || name == "return";
}

struct Parsed
{
    QByteArray buffer;
    pugi::xml_document doc;
};

// Parses UTF-8 text in place. pugixml reads no DTD and expands only the predefined entities and
// character references.
std::unique_ptr<Parsed> parse(QByteArray text, OnMalformed onMalformed)
{
    auto parsed = std::make_unique<Parsed>();
    parsed->buffer = std::move(text);
    parsed->buffer.detach();
    const pugi::xml_parse_result result = parsed->doc.load_buffer_inplace(
        parsed->buffer.data(), static_cast<size_t>(parsed->buffer.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        if (onMalformed == OnMalformed::Skip) {
            return nullptr;
        }
        throw PosXmlParseError(QString::fromUtf8(result.description()), result.offset);
    }
    return parsed;
}

ClassicLayoutFamily readFamily(const pugi::xml_node &element)
{
    ClassicLayoutFamily family;
    if (const pugi::xml_attribute code = element.attribute("Codigo")) {
        family.code = QString::fromUtf8(code.value());
    }
    family.description = QString::fromUtf8(element.attribute("Descricao").value());
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (isElement(child) && localName(child) == "Produto") {
            family.products.append({QString::fromUtf8(child.attribute("Codigo_Produto").value()),
                                    QString::fromUtf8(child.attribute("Descricao_Produto").value()),
                                    QString::fromUtf8(child.attribute("Imagem").value())});
        }
    }
    return family;
}

std::optional<QList<ClassicLayoutFamily>> search(QByteArray text, int depth, OnMalformed onMalformed)
{
    if (depth > layoutDepthLimit) {
        return std::nullopt;
    }
    const std::string_view start = skipLeadingSpace({text.constData(), static_cast<size_t>(text.size())});
    if (startsWith(start, "&lt;")) {
        QByteArray wrapped;
        wrapped.reserve(text.size() + 7);
        wrapped.append("<r>").append(text).append("</r>");
        const auto document = parse(std::move(wrapped), onMalformed);
        if (!document) {
            return std::nullopt;
        }
        return search(innerText(document->doc.document_element()), depth + 1, OnMalformed::Fail);
    }

    const auto document = parse(std::move(text), onMalformed);
    if (!document) {
        return std::nullopt;
    }
    const pugi::xml_node root = document->doc;
    pugi::xml_node familias;
    for (pugi::xml_node node = nextElement(root, root); node; node = nextElement(node, root)) {
        const std::string_view name = localName(node);
        if (name == "Fault") {
            throw PosError(faultText());
        }
        if (!familias && name == "Familias") {
            familias = node;
        }
    }
    if (familias) {
        QList<ClassicLayoutFamily> families;
        for (pugi::xml_node child = familias.first_child(); child; child = child.next_sibling()) {
            if (isElement(child) && localName(child) == "Codigo_Familia") {
                families.append(readFamily(child));
            }
        }
        return families;
    }

    QByteArray payload;
    for (pugi::xml_node node = nextElement(root, root); node; node = nextElement(node, root)) {
        if (startsWith(localName(node), "XML_") && !hasElementChild(node)) {
            appendInnerText(node, payload);
        }
    }
    if (!payload.trimmed().isEmpty()) {
        if (auto found = search(std::move(payload), depth + 1, OnMalformed::Fail)) {
            return found;
        }
    }
    for (pugi::xml_node node = nextElement(root, root); node; node = nextElement(node, root)) {
        if (startsWith(localName(node), "XML_") || hasElementChild(node)) {
            continue;
        }
        QByteArray inner = innerText(node).trimmed();
        const std::string_view view{inner.constData(), static_cast<size_t>(inner.size())};
        if (startsWith(view, "<") || startsWith(view, "&lt;")) {
            // A result element is meant to hold XML, so a malformed one is an error; any other leaf
            // may be plain text that merely starts with "<" (a note such as "<50cl> sem gelo").
            const OnMalformed malformed = isResultCarrier(localName(node)) ? OnMalformed::Fail : OnMalformed::Skip;
            if (auto found = search(std::move(inner), depth + 1, malformed)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

QString slashes(QString text)
{
    return text.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// RFC 3986 path segment characters other than the unreserved ones: sub-delims, ":" and "@".
const QByteArray segmentSafe = QByteArrayLiteral("!$&'()*+,;=:@");

// The address relative pictures are resolved against: the server address caminho with scheme
// https, path "/", no query and no fragment; nothing when it has no host.
std::optional<QUrl> serverBase(const QString &caminho)
{
    QUrl base(slashes(caminho), QUrl::TolerantMode);
    if (!base.isValid() || base.host().isEmpty()) {
        return std::nullopt;
    }
    base.setScheme(QStringLiteral("https"));
    base.setPath(QStringLiteral("/"));
    base.setQuery(QString());
    base.setFragment(QString());
    return base;
}

std::optional<QUrl> resolvePicture(const QString &text, const std::optional<QUrl> &base)
{
    QString path = slashes(text);
    if (path.isEmpty() || path == u".") {
        return std::nullopt;
    }
    const QUrl parsed(path, QUrl::TolerantMode);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    if (!parsed.scheme().isEmpty()) {
        if (parsed.scheme() != u"http" && parsed.scheme() != u"https") {
            return std::nullopt;
        }
        QUrl secure = parsed;
        secure.setScheme(QStringLiteral("https"));
        return ClassicLayoutRepository::safeImageUri(secure);
    }
    if (!base) {
        return std::nullopt;
    }
    if (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    }
    QUrl relative(path, QUrl::TolerantMode);
    if (!relative.scheme().isEmpty()) {
        // Without its slash "/javascript:x" would read as a scheme of its own: keep it a path.
        relative = QUrl(QStringLiteral("./") + path, QUrl::TolerantMode);
    }
    if (!relative.isValid()) {
        return std::nullopt;
    }
    std::optional<QUrl> resolved = ClassicLayoutRepository::safeImageUri(base->resolved(relative));
    if (resolved && resolved->scheme() != u"https") {
        return std::nullopt;
    }
    return resolved;
}

} // namespace

QList<ClassicArticle> ClassicLayout::articlesOf(const QString &categoryCode) const
{
    QList<ClassicArticle> out;
    for (const ClassicArticle &article : articles) {
        if (article.categoryCode == categoryCode) {
            out.append(article);
        }
    }
    return out;
}

ClassicLayoutRepository::ClassicLayoutRepository(GlobalData session)
    : m_session(std::move(session))
{}

QCoro::Task<void> ClassicLayoutRepository::loadLayout()
{
    const GlobalData session = m_session;
    ClassicLayout layout = co_await readLayout(session);
    m_layout = std::move(layout);
}

QCoro::Task<ClassicLayout> ClassicLayoutRepository::readLayout(GlobalData session)
{
    const QString layoutAction = QStringLiteral("POS.XML");
    const QList<SoapField> noFields;
    const QString layoutBody = co_await ClassicPosRepository::read(session, layoutAction, noFields);
    const QList<ClassicLayoutFamily> families = parseLayout(layoutBody);

    QHash<QString, QString> images;
    try {
        const QString catalogueAction = QStringLiteral("POS.Catalog");
        const QList<SoapField> catalogueFields{{QStringLiteral("Category"), QString()}};
        const QString catalogueBody = co_await ClassicPosRepository::read(session, catalogueAction, catalogueFields);
        images = catalogueImages(catalogueBody);
    } catch (const PosError &) {
        // The catalogue only adds pictures; without it the layout is shown as it is.
        images.clear();
    }
    co_return buildLayout(families, images, session.caminho);
}

QList<ClassicLayoutFamily> ClassicLayoutRepository::parseLayout(const QString &body)
{
    std::optional<QList<ClassicLayoutFamily>> found = search(body.toUtf8(), 0, OnMalformed::Fail);
    if (!found) {
        throw PosError(notFoundText());
    }
    return std::move(*found);
}

QHash<QString, QString> ClassicLayoutRepository::catalogueImages(const QString &body)
{
    QHash<QString, QString> images;
    for (const PosSoapRow &row : ClassicPosRepository::rows(body)) {
        images.insert(row.value(u"Referencia"), row.value(u"Imagem"));
    }
    return images;
}

ClassicLayout ClassicLayoutRepository::buildLayout(const QList<ClassicLayoutFamily> &families,
                                                   const QHash<QString, QString> &catalogueImages,
                                                   const QString &caminho)
{
    const std::optional<QUrl> base = serverBase(caminho);
    ClassicLayout layout;
    layout.categories.reserve(families.size());
    for (qsizetype i = 0; i < families.size(); ++i) {
        const ClassicLayoutFamily &family = families.at(i);
        const QString code = family.code.value_or(QString::number(i));
        layout.categories.append({code, family.description});
        for (const ClassicLayoutProduct &product : family.products) {
            const QString picture =
                product.image.trimmed().isEmpty() ? catalogueImages.value(product.reference) : product.image;
            layout.articles.append({product.reference, product.description, code, resolvePicture(picture, base)});
        }
    }
    return layout;
}

std::optional<QUrl> ClassicLayoutRepository::imageUri(const QString &text, const QString &caminho)
{
    return resolvePicture(text, serverBase(caminho));
}

std::optional<QUrl> ClassicLayoutRepository::safeImageUri(const QUrl &address)
{
    QUrl rebuilt;
    rebuilt.setScheme(address.scheme());
    rebuilt.setHost(address.host(QUrl::FullyEncoded), QUrl::StrictMode);
    if (address.port() != -1) {
        rebuilt.setPort(address.port());
    }
    const QStringList segments = address.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    QStringList encoded;
    encoded.reserve(segments.size());
    for (const QString &segment : segments) {
        const QByteArray decoded = QByteArray::fromPercentEncoding(segment.toLatin1());
        encoded.append(QString::fromLatin1(decoded.toPercentEncoding(segmentSafe)));
    }
    rebuilt.setPath(encoded.join(QLatin1Char('/')), QUrl::StrictMode);
    if (address.hasQuery()) {
        rebuilt.setQuery(address.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    const QString fragment = address.fragment(QUrl::FullyEncoded);
    if (!fragment.isEmpty()) {
        rebuilt.setFragment(fragment, QUrl::StrictMode);
    }
    if (rebuilt.isValid()) {
        return rebuilt;
    }
    QString text = address.toString(QUrl::FullyEncoded);
    text.replace(QLatin1Char(' '), QStringLiteral("%20"));
    QUrl fallback(text, QUrl::StrictMode);
    if (!fallback.isValid()) {
        return std::nullopt;
    }
    fallback.setUserInfo(QString());
    return fallback;
}

} // namespace pos
