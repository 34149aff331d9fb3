/*
 * Builds the workspace's sales layout from server reads and turns article picture paths into https
 * addresses. readLayout reads POS.XML and then POS.Catalog, whose pictures fill in for articles
 * with a blank Imagem; a failed catalogue read only leaves those pictures out. buildLayout gives
 * every article a ClassicImageUri that shares one ClassicPictureBase, made once from caminho.
 * resolvePicture sends plain relative paths by a short route that appends an escaped path to the
 * rebuilt server address; every other path is parsed and resolved through QUrl and then rebuilt by
 * safeImageUri.
 */
#include "workspace/classic_layout_repository.h"

#include "soap/classic_pos_repository.h"
#include "soap/pos_error.h"

#include <string_view>

namespace pos {

namespace {

QString slashes(QString text)
{
    // Trims the text and turns backslashes into slashes: " images\a.png " becomes "images/a.png".
    return text.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// RFC 3986 path segment characters other than the unreserved ones: sub-delims, ":" and "@".
const QByteArray segmentSafe = QByteArrayLiteral("!$&'()*+,;=:@");

// The address relative pictures are resolved against: the server address caminho with scheme
// https, path "/", no query and no fragment; nothing when it has no host.
std::optional<QUrl> serverBase(const QString &caminho)
{
    // A caminho with no host gives no base, so relative pictures then resolve to nothing.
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

} // namespace

// The server address relative pictures are resolved against, read once for a whole layout.
struct ClassicPictureBase
{
    std::optional<QUrl> base;
    // The base as safeImageUri rebuilds it (scheme, host, port), path left to set; nothing when it
    // cannot be rebuilt that way. Its text is what a plain path is appended to.
    std::optional<QUrl> rebuilt;
    QString rebuiltText;

    explicit ClassicPictureBase(const QString &caminho)
        : base(serverBase(caminho))
    {
        if (!base) {
            return;
        }
        // Built from scheme, host and port just as safeImageUri starts its rebuild, so appending a
        // plain path to this text gives the same address as the QUrl route.
        QUrl parts;
        parts.setScheme(base->scheme());
        parts.setHost(base->host(QUrl::FullyEncoded), QUrl::StrictMode);
        if (base->port() != -1) {
            parts.setPort(base->port());
        }
        // When invalid, rebuilt stays empty, and shortSafePath then sends every picture through
        // QUrl.
        if (parts.isValid()) {
            rebuiltText = parts.toString(QUrl::FullyEncoded);
            rebuilt = std::move(parts);
        }
    }
};

namespace {

bool isPlainPathCharacter(char16_t c)
{
    // Blanks are allowed because they are written as %20 later; any other character, such as '%',
    // '?' or '#', sends the path down the full route.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' ||
           c == u'_' || c == u'~' || c == u' ';
}

// A relative path of unreserved characters and blanks in segments that are neither empty (but the last)
// nor dot segments, without query and fragment: resolved against the server's "/" it is "/" + itself, and
// made safe only its blanks become %20. Its safe path then, or nothing for any other path.
std::optional<QString> plainSafePath(QStringView path)
{
    if (path.isEmpty()) {
        return std::nullopt;
    }
    qsizetype blanks = 0;
    qsizetype segmentStart = 0;
    // The loop runs one past the end so the last segment is checked too; only that segment may be
    // empty ("a/" passes), while "a//b", "./a" and "a/../b" are refused.
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == u'/') {
            const QStringView segment = path.sliced(segmentStart, i - segmentStart);
            if ((segment.isEmpty() && i != path.size()) || segment == u"." || segment == u"..") {
                return std::nullopt;
            }
            segmentStart = i + 1;
        } else if (!isPlainPathCharacter(path[i].unicode())) {
            return std::nullopt;
        } else if (path[i] == u' ') {
            ++blanks;
        }
    }
    // Exact size: the leading slash plus two extra characters per blank; "images/agua 33cl.png"
    // (20 characters, 1 blank) becomes the 23 characters of "/images/agua%2033cl.png".
    QString safe(1 + path.size() + 2 * blanks, Qt::Uninitialized);
    QChar *out = safe.data();
    *out++ = QLatin1Char('/');
    for (const QChar c : path) {
        if (c == u' ') {
            *out++ = QLatin1Char('%');
            *out++ = QLatin1Char('2');
            *out++ = QLatin1Char('0');
        } else {
            *out++ = c;
        }
    }
    return safe;
}

bool isPicture(const QString &path)
{
    // Empty text and a bare "." count as no picture.
    return !path.isEmpty() && path != u".";
}

// The usual picture, "images/x.png", as a safe path to put after the server's rebuilt address: what
// the way through QUrl gives, without parsing, resolving and rebuilding the address. Nothing for any
// other picture.
std::optional<QString> shortSafePath(const QString &path, const ClassicPictureBase &server)
{
    if (!server.rebuilt) {
        return std::nullopt;
    }
    // One leading slash is removed, so "/images/x.png" and "images/x.png" give the same path; with
    // "//x" the empty first segment is refused.
    return plainSafePath(path.startsWith(QLatin1Char('/')) ? QStringView(path).sliced(1) : QStringView(path));
}

enum class Route { Short, ThroughQUrl };

std::optional<QUrl> resolvePicture(const QString &text, const ClassicPictureBase &server, Route route)
{
    QString path = slashes(text);
    if (!isPicture(path)) {
        return std::nullopt;
    }
    // When the short route yields no path or no valid address, the full route below still runs.
    if (route == Route::Short) {
        if (std::optional<QString> safePath = shortSafePath(path, server)) {
            QUrl address = *server.rebuilt;
            address.setPath(*safePath, QUrl::StrictMode);
            if (address.isValid()) {
                return address;
            }
        }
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
    const std::optional<QUrl> &base = server.base;
    if (!base) {
        return std::nullopt;
    }
    // The leading slash is removed so the path resolves below the base's "/" the same either way.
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
    // Any result whose scheme is not https is refused.
    std::optional<QUrl> resolved = ClassicLayoutRepository::safeImageUri(base->resolved(relative));
    if (resolved && resolved->scheme() != u"https") {
        return std::nullopt;
    }
    return resolved;
}

bool isBlank(QStringView text)
{
    for (const QChar c : text) {
        // Empty or whitespace-only text counts as blank, so such an Imagem is replaced by the
        // catalogue's picture.
        if (!c.isSpace()) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<QUrl> ClassicImageUri::address() const
{
    // An address given at construction is returned as it is; without a server there is nothing to
    // resolve against.
    if (m_address || !m_server) {
        return m_address;
    }
    return resolvePicture(m_picture, *m_server, Route::Short);
}

QString ClassicImageUri::text() const
{
    // For a picture resolved lazily, the text of the short route is built by joining strings,
    // without making a QUrl.
    if (!m_address && m_server) {
        const QString path = slashes(m_picture);
        if (!isPicture(path)) {
            return QString();
        }
        if (std::optional<QString> safePath = shortSafePath(path, *m_server)) {
            return m_server->rebuiltText + *safePath;
        }
    }
    const std::optional<QUrl> safe = address();
    return safe ? safe->toString(QUrl::FullyEncoded) : QString();
}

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
    // The reads use a copy taken at call time, and m_layout is replaced only after the whole read
    // succeeds; on a throw, the old layout stays.
    const GlobalData session = m_session;
    ClassicLayout layout = co_await readLayout(session);
    m_layout = std::move(layout);
}

QCoro::Task<ClassicLayout> ClassicLayoutRepository::readLayout(GlobalData session)
{
    const QString layoutAction = QStringLiteral("POS.XML");
    const QList<SoapField> noFields;
    const QString layoutBody = co_await ClassicPosRepository::read(session, layoutAction, noFields);
    QList<ClassicLayoutFamily> families = ClassicLayoutReader::parseLayout(layoutBody);

    QHash<QString, QString> images;
    // Only PosError is absorbed here; any other exception still ends the read.
    try {
        const QString catalogueAction = QStringLiteral("POS.Catalog");
        const QList<SoapField> catalogueFields{{QStringLiteral("Category"), QString()}};
        const QString catalogueBody = co_await ClassicPosRepository::read(session, catalogueAction, catalogueFields);
        images = catalogueImages(catalogueBody);
    } catch (const PosError &) {
        // The catalogue only adds pictures; without it the layout is shown as it is.
        images.clear();
    }
    co_return buildLayout(std::move(families), images, session.caminho);
}

QHash<QString, QString> ClassicLayoutRepository::catalogueImages(const QString &body)
{
    QHash<QString, QString> images;
    for (const PosSoapRow &row : ClassicPosRepository::rows(body)) {
        // insert replaces an existing key, so a later row for the same Referencia wins.
        images.insert(row.value(u"Referencia"), row.value(u"Imagem"));
    }
    return images;
}

ClassicLayout ClassicLayoutRepository::buildLayout(QList<ClassicLayoutFamily> families,
                                                   const QHash<QString, QString> &catalogueImages,
                                                   const QString &caminho)
{
    // One base shared by every article, so caminho is parsed once per layout.
    const auto server = std::make_shared<const ClassicPictureBase>(caminho);
    ClassicLayout layout;
    layout.categories.reserve(families.size());
    // Articles are counted first, so the list is allocated only once.
    qsizetype articles = 0;
    for (const ClassicLayoutFamily &family : families) {
        articles += family.products.size();
    }
    layout.articles.reserve(articles);
    for (qsizetype i = 0; i < families.size(); ++i) {
        ClassicLayoutFamily &family = families[i];
        // A family without a Codigo takes its position as its code: the third family gets "2".
        const QString code = family.code.value_or(QString::number(i));
        layout.categories.append({code, family.description});
        for (ClassicLayoutProduct &product : family.products) {
            // A blank Imagem falls back to the catalogue; a reference missing there gives an empty
            // picture, which resolves to nothing.
            QString picture = isBlank(product.image) ? catalogueImages.value(product.reference) : std::move(product.image);
            layout.articles.append({std::move(product.reference), std::move(product.description), code,
                                    ClassicImageUri(std::move(picture), server)});
        }
    }
    return layout;
}

std::optional<QUrl> ClassicLayoutRepository::imageUri(const QString &text, const QString &caminho)
{
    // Each call parses caminho into a fresh base.
    return resolvePicture(text, ClassicPictureBase(caminho), Route::Short);
}

std::optional<QUrl> ClassicLayoutRepository::resolvedImageUri(const QString &text, const QString &caminho)
{
    return resolvePicture(text, ClassicPictureBase(caminho), Route::ThroughQUrl);
}

std::optional<QUrl> ClassicLayoutRepository::safeImageUri(const QUrl &address)
{
    // Starts from an empty QUrl, so user information is never carried over.
    QUrl rebuilt;
    rebuilt.setScheme(address.scheme());
    rebuilt.setHost(address.host(QUrl::FullyEncoded), QUrl::StrictMode);
    if (address.port() != -1) {
        rebuilt.setPort(address.port());
    }
    // Each segment is decoded and encoded again, keeping the characters in segmentSafe; "x%2Fy"
    // stays "x%2Fy" because "/" is not among them, and "a%20b" stays "a%20b".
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
    // An empty fragment is dropped instead of being kept as a trailing "#".
    const QString fragment = address.fragment(QUrl::FullyEncoded);
    if (!fragment.isEmpty()) {
        rebuilt.setFragment(fragment, QUrl::StrictMode);
    }
    if (rebuilt.isValid()) {
        return rebuilt;
    }
    // Fallback: the full text with blanks written as %20, parsed strictly, with its user
    // information cleared.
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
