/*
 * Reads and builds the certified-software line from three sources: the Q and R fields of the
 * fiscal QR payload, four characters taken from a signature, and an already worded line of text.
 * Each reader leaves a part empty when it cannot vouch for it, and resolve combines them, taking
 * the back office's line only when it is complete and agrees with what the document's own data
 * says.
 */
#include "documents/pos_certification.h"

#include <QRegularExpression>

namespace pos {

namespace {

bool isHashCharacter(QChar c)
{
    // Base64 of a signature: letters, digits, "+", "/" and "=".
    return (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('+') || c == QLatin1Char('/') ||
           c == QLatin1Char('=');
}

QString fourHashCharacters(const QString &text)
{
    // Exactly four characters of the Base64 set, or empty: "YhGV" passes, "YhG" and "Yh-V" give
    // empty.
    if (text.size() != 4) {
        return {};
    }
    for (const QChar c : text) {
        if (!isHashCharacter(c)) {
            return {};
        }
    }
    return text;
}

bool agrees(const QString &known, const QString &claimed)
{
    // An unknown part agrees with any claim.
    return known.isEmpty() || known == claimed;
}

} // namespace

QString PosCertification::line() const
{
    if (!isComplete()) {
        return {};
    }
    return hashCharacters + QStringLiteral("-Processado por programa certificado n.\u00BA ") + certificateNumber +
           QStringLiteral("/AT");
}

PosCertification PosCertification::fromQrCode(const QString &payload)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{1,4}$"));
    PosCertification result;
    // Fields are split on "*" and read as code:value; a field without a colon is skipped. A later
    // Q overwrites an earlier one, with empty when invalid, while R is taken only when it is one
    // to four digits.
    for (const QString &field : payload.trimmed().split(QLatin1Char('*'))) {
        const qsizetype colon = field.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            continue;
        }
        const QString code = field.left(colon).trimmed();
        const QString value = field.mid(colon + 1).trimmed();
        if (code == QLatin1String("Q")) {
            result.hashCharacters = fourHashCharacters(value);
        } else if (code == QLatin1String("R") && digits.match(value).hasMatch()) {
            result.certificateNumber = value;
        }
    }
    return result;
}

QString PosCertification::hashCharactersOf(const QString &signature)
{
    const QString text = signature.trimmed();
    if (text.size() == 4) {
        return fourHashCharacters(text);
    }
    // A whole signature must reach character 31; a 172-character signature gives the characters at
    // indices 0, 10, 20 and 30, while a 10-character text gives empty.
    if (text.size() < 31) {
        return {};
    }
    QString result;
    for (const qsizetype position : {1, 11, 21, 31}) {
        result.append(text.at(position - 1));
    }
    return fourHashCharacters(result);
}

PosCertification PosCertification::fromText(const QString &text)
{
    // Anchored at the start and case-insensitive, with blanks allowed around "-" and "/" and the
    // "." and "º" optional; both captures are optional, so "Processado por programa certificado
    // n.º /AT" matches with empty parts.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(?:(\\S{4})\\s*-\\s*)?Processado\\s+por\\s+programa\\s+certificado\\s+n\\.?\\s*\u00BA?"
                       "\\s*(\\d{1,4})?\\s*/\\s*AT\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return {};
    }
    // The text before "-" is kept only when fourHashCharacters accepts it.
    return {fourHashCharacters(match.captured(1)), match.captured(2)};
}

PosCertification PosCertification::resolve(const std::optional<QString> &qrCode, const std::optional<QString> &hash,
                                           const std::optional<QString> &serverText)
{
    PosCertification known = fromQrCode(qrCode.value_or(QString()));
    // The signature is consulted only when the QR payload gave no hash characters.
    if (known.hashCharacters.isEmpty()) {
        known.hashCharacters = hashCharactersOf(hash.value_or(QString()));
    }
    const PosCertification sent = fromText(serverText.value_or(QString()));
    // Known {"YhGV", ""} and sent {"YhGV", "4710"} returns the sent line, which supplies the
    // number; sent {"AbCd", "4710"} contradicts the hash and known is returned.
    if (sent.isComplete() && agrees(known.hashCharacters, sent.hashCharacters) &&
        agrees(known.certificateNumber, sent.certificateNumber)) {
        return sent;
    }
    return known;
}

} // namespace pos
