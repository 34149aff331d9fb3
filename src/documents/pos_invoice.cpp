/*
 * Supplies the printable document's text helpers and its one calculation. These cover cleaning
 * detail texts, turning an HTML-ish header or the company fields into printed lines, resolving the
 * customer's printed name, spotting cash, and working out the change in cents.
 */
#include "documents/pos_invoice.h"

#include "entities/final_consumer.h"
#include "money/money.h"

#include <QRegularExpression>

namespace pos {

// " ; Isento art. 9," gives "Isento art. 9", while "--" or " – . " gives empty text.
QString cleanInvoiceDetail(const QString &text)
{
    static const QRegularExpression leading(QStringLiteral("^[,;\\s]+"));
    static const QRegularExpression trailing(QStringLiteral("[,;\\s]+$"));
    static const QRegularExpression onlyPunctuation(QStringLiteral("^[-\u2013\u2014,;.\\s]*$"));
    QString result = text.trimmed();
    result.remove(leading);
    result.remove(trailing);
    return onlyPunctuation.match(result).hasMatch() ? QString() : result;
}

QStringList PosInvoiceCompany::htmlToLines(const QString &html)
{
    static const QRegularExpression lineBreak(QStringLiteral("<\\s*br\\s*/?\\s*>"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression paragraphEnd(QStringLiteral("<\\s*/\\s*p\\s*>"),
                                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression paragraphStart(QStringLiteral("<\\s*p(\\s[^>]*)?>"),
                                                   QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression anyTag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression entity(QStringLiteral("&(nbsp|amp|lt|gt|quot);"));
    static const QRegularExpression lineEnds(QStringLiteral("[\\r\\n]+"));

    QString text = html;
    // Line-ending tags become newlines before anyTag runs; afterwards they would only be blanks
    // and the lines would merge. An opening <p> vanishes because its closing tag already ends the
    // line. So "<p>Loja&nbsp;1</p><p>Rua A<br>Porto</p>" gives "Loja 1", "Rua A", "Porto".
    text.replace(lineBreak, QStringLiteral("\n"));
    text.replace(paragraphEnd, QStringLiteral("\n"));
    text.replace(paragraphStart, QString());
    text.replace(anyTag, QStringLiteral(" "));

    // One pass, so that "&amp;lt;" stays "&lt;" instead of becoming "<".
    QString decoded;
    decoded.reserve(text.size());
    qsizetype from = 0;
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        decoded += QStringView(text).mid(from, match.capturedStart() - from);
        const QString name = match.captured(1);
        if (name == QLatin1String("nbsp")) {
            decoded += QLatin1Char(' ');
        } else if (name == QLatin1String("amp")) {
            decoded += QLatin1Char('&');
        } else if (name == QLatin1String("lt")) {
            decoded += QLatin1Char('<');
        } else if (name == QLatin1String("gt")) {
            decoded += QLatin1Char('>');
        } else {
            // The pattern admits only five names, so this branch is always quot.
            decoded += QLatin1Char('"');
        }
        from = match.capturedEnd();
    }
    decoded += QStringView(text).mid(from);

    QStringList lines;
    // Splitting on runs of CR/LF and simplifying each line drops blank lines and collapses the
    // spaces left by tags and &nbsp;.
    for (const QString &line : decoded.split(lineEnds)) {
        const QString simplified = line.simplified();
        if (!simplified.isEmpty()) {
            lines.append(simplified);
        }
    }
    return lines;
}

QStringList PosInvoiceCompany::displayHeaderLines() const
{
    const QStringList fromHeader = htmlToLines(headerHtml);
    // Any non-empty header replaces the name, address and tax-number lines entirely.
    if (!fromHeader.isEmpty()) {
        return fromHeader;
    }
    QStringList lines;
    if (!name.trimmed().isEmpty()) {
        lines.append(name.trimmed());
    }
    if (!address.trimmed().isEmpty()) {
        lines.append(address.trimmed());
    }
    const QString taxNumber = nif.trimmed();
    if (!taxNumber.isEmpty()) {
        const QString wanted = taxNumber.toUpper();
        // Case-insensitive substring test: an address "Rua A, nif 123" with tax number "123" gets
        // no extra "NIF: " line.
        const bool shown = std::any_of(lines.cbegin(), lines.cend(),
                                       [&wanted](const QString &line) { return line.toUpper().contains(wanted); });
        if (!shown) {
            lines.append(QStringLiteral("NIF: ") + taxNumber);
        }
    }
    return lines;
}

QString PosInvoiceCustomer::normalizeName(const QString &name, const QString &nif)
{
    const QString trimmed = name.trimmed();
    const QString lower = trimmed.toLower();
    if (lower == QLatin1String("consumidor final") || lower == QLatin1String("consumidor final.")) {
        return QStringLiteral("Consumidor final");
    }
    static const QStringList placeholders = {QStringLiteral("none"), QStringLiteral("null"), QStringLiteral("0"),
                                             QStringLiteral("entidade 0"), QStringLiteral("cliente 0")};
    if (!trimmed.isEmpty() && !placeholders.contains(lower)) {
        return trimmed;
    }
    // A blank or placeholder name such as "Cliente 0" prints as final consumer only when
    // finalConsumer::hasOfficialDigits accepts the tax number; otherwise no name is printed.
    return finalConsumer::hasOfficialDigits(nif) ? QStringLiteral("Consumidor final") : QString();
}

bool PosInvoicePayment::isCash(const QString &methodCode, const QString &methodName)
{
    static const QStringList codes = {QStringLiteral("N"), QStringLiteral("NUM"), QStringLiteral("CASH"),
                                      QStringLiteral("DINHEIRO")};
    static const QStringList names = {QStringLiteral("DINHEIRO"), QStringLiteral("NUMERÁRIO"),
                                      QStringLiteral("NUMERARIO"), QStringLiteral("CASH")};
    // A known code or a known name is enough, both compared trimmed and upper-cased.
    return codes.contains(methodCode.trimmed().toUpper()) || names.contains(methodName.trimmed().toUpper());
}

std::optional<QString> PosInvoice::cashChange() const
{
    if (!payment) {
        return std::nullopt;
    }
    const qint64 due = Money::read(total).cents();
    qint64 paid = 0;
    qint64 cash = 0;
    // Without parts, the whole paid amount is cash or not by the single method. With parts, every
    // part counts as paid but only the cash parts count as cash.
    if (payment->paymentParts.isEmpty()) {
        paid = Money::read(payment->paidAmount).cents();
        cash = PosInvoicePayment::isCash(payment->methodCode, payment->methodName) ? paid : 0;
    } else {
        for (const PosInvoicePaymentPart &part : payment->paymentParts) {
            const qint64 amount = Money::read(part.amount).cents();
            paid += amount;
            if (PosInvoicePayment::isCash(part.methodCode, part.methodName)) {
                cash += amount;
            }
        }
    }
    // The change is the overpayment, capped at the cash given. A total of 1000 cents paid with 500
    // by card and 1000 in cash gives over 500 and cash 1000, so 500 cents of change. An
    // overpayment by card alone gives nothing.
    const qint64 over = paid - due;
    if (over > 0 && cash > 0) {
        return Money::fromCents(std::min(over, cash)).toText();
    }
    return std::nullopt;
}

} // namespace pos
