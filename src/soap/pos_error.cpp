/*
 * Builds the messages shown to the operator for back-office failures, and tells from an answer
 * body whether the session has ended. Each message is stored with a UTF-8 copy so what() can
 * return bytes. responseHasExpiredSession normalizes the body once and then looks for fixed
 * lower-case ASCII markers.
 */
#include "soap/pos_error.h"

#include "locale/pos_text.h"

#include <array>

namespace pos {

PosError::PosError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{}

QString PosError::normalize(const QString &text)
{
    struct Fold
    {
        char16_t from;
        char16_t to;
    };
    static constexpr std::array<Fold, 22> folds{{
        {u'ã', u'a'}, {u'á', u'a'}, {u'à', u'a'}, {u'â', u'a'}, {u'ä', u'a'}, {u'é', u'e'}, {u'è', u'e'}, {u'ê', u'e'},
        {u'ë', u'e'}, {u'í', u'i'}, {u'ì', u'i'}, {u'î', u'i'}, {u'ï', u'i'}, {u'ó', u'o'}, {u'ò', u'o'}, {u'ô', u'o'},
        {u'õ', u'o'}, {u'ö', u'o'}, {u'ú', u'u'}, {u'ù', u'u'}, {u'û', u'u'}, {u'ü', u'u'},
    }};
    // Lower-casing first means the table only needs the small accented vowels; for example,
    // "Sessão Expirada" becomes "sessao expirada".
    QString out = text.toLower();
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // Every vowel in the table lies between 0xE0 and 0xFC, so other characters skip the
        // search; characters in that range with no entry, such as ç, stay as they are.
        if (u < 0xE0 || u > 0xFC) {
            continue;
        }
        for (const Fold &f : folds) {
            if (f.from == u) {
                c = QChar(f.to);
                break;
            }
        }
    }
    return out;
}

bool PosError::responseHasExpiredSession(const QString &body)
{
    // The markers are written the way normalize() leaves text, lower-case and without accents, so
    // they can match the normalized body.
    static const std::array<QLatin1StringView, 6> markers{
        QLatin1StringView("pos_session_expired"), QLatin1StringView("session expired"),
        QLatin1StringView("sessao expirada"),     QLatin1StringView("sessao terminada"),
        QLatin1StringView("sessao invalida"),     QLatin1StringView("session invalid"),
    };
    const QString normalized = normalize(body);
    for (QLatin1StringView marker : markers) {
        if (normalized.contains(marker)) {
            return true;
        }
    }
    return false;
}

PosSessionExpiredException::PosSessionExpiredException()
    : PosError(text())
{}

QString PosSessionExpiredException::text()
{
    return uiText("sessionEnded");
}

PosXmlParseError::PosXmlParseError(const QString &description, qint64 offset)
    : PosError(uiText("invalidXmlAnswer", {{QStringLiteral("detail"), description}, {QStringLiteral("position"), offset}}))
    , m_offset(offset)
{}

} // namespace pos
