/*
 * Fiscal helpers for Portuguese invoices: tax number validation and cleaning, VAT summaries, the
 * fiscal QR text and the hash inputs. summariseVat groups gross amounts by rate and exemption
 * text. Its lines feed fiscalQrPayload, which sorts them into the exempt, reduced, intermediate
 * and normal boxes. hashMessage builds the text to be signed, and hashCharacters picks the
 * characters of a signature that go into QR field Q. None of the functions hold state.
 */
#include "fiscal.h"

#include "amounts.h"

#include <QMap>

#include <algorithm>

namespace backoffice {

bool isValidPortugueseNif(const QString &nif)
{
    if (nif.size() != 9)
        return false;
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        if (!nif.at(i).isDigit() || nif.at(i).unicode() > 127)
            return false;
    for (int i = 0; i < 8; ++i)
        sum += nif.at(i).digitValue() * (9 - i);
    const int remainder = sum % 11;
    // Weights run from 9 down to 2 over the first eight digits. For "123456789" the sum is 156,
    // the remainder 2 and the check 11 - 2 = 9, which matches the last digit. Remainders 0 and 1
    // require a 0.
    const int check = remainder < 2 ? 0 : 11 - remainder;
    return nif.at(8).digitValue() == check;
}

QString normaliseTaxNumber(const QString &text, const QString &country)
{
    QString out;
    for (const QChar c : text.toUpper())
        if (!c.isSpace() && c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char('/'))
            out += c;
    const QString prefix = country.trimmed().toUpper();
    // "pt 123.456.789" becomes "123456789"; the size test keeps a bare "PT" from being emptied.
    if (prefix.size() == 2 && out.startsWith(prefix) && out.size() > 2)
        out.remove(0, 2);
    return out;
}

bool isPlaceholderTaxNumber(const QString &normalised)
{
    static const QStringList placeholders = {QStringLiteral("999999990"), QStringLiteral("999999999"),
                                             QStringLiteral("99999990"), QStringLiteral("11111111111")};
    // An empty number also counts as a placeholder.
    return normalised.isEmpty() || placeholders.contains(normalised);
}

QList<VatSummaryLine> summariseVat(const QList<VatInputLine> &lines)
{
    QMap<QPair<int, QString>, VatSummaryLine> groups;
    for (const VatInputLine &line : lines) {
        // QMap orders the groups by rate, then by exemption text; each group keeps the SAF-T class
        // of its last line.
        VatSummaryLine &group = groups[{line.rateBp, line.law}];
        group.rateBp = line.rateBp;
        group.law = line.law;
        group.saftClass = line.saftClass;
        group.grossCents += line.grossCents;
    }
    QList<VatSummaryLine> out;
    for (VatSummaryLine group : groups) {
        group.baseCents = netOfGross(group.grossCents, group.rateBp);
        // VAT is taken as the remainder, so base plus VAT always equals the grouped gross.
        group.vatCents = group.grossCents - group.baseCents;
        out.append(group);
    }
    return out;
}

static QString latin1Only(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += c.unicode() <= 0xFF && c != QLatin1Char('*') ? c : QLatin1Char('?');
    return out;
}

QString fiscalQrPayload(const QrInput &input)
{
    qint64 exempt = 0, reducedBase = 0, reducedVat = 0, midBase = 0, midVat = 0, normalBase = 0, normalVat = 0;
    for (const VatSummaryLine &line : input.vat) {
        // Class ISE or a zero rate counts as exempt, with no VAT. Any class other than RED and
        // INT, including an unknown one, falls into the normal box.
        if (line.saftClass == QLatin1String("ISE") || line.rateBp == 0)
            exempt += line.baseCents;
        else if (line.saftClass == QLatin1String("RED")) {
            reducedBase += line.baseCents;
            reducedVat += line.vatCents;
        } else if (line.saftClass == QLatin1String("INT")) {
            midBase += line.baseCents;
            midVat += line.vatCents;
        } else {
            normalBase += line.baseCents;
            normalVat += line.vatCents;
        }
    }
    QStringList fields;
    fields << QStringLiteral("A:") + input.issuerNif;
    fields << QStringLiteral("B:") + (input.customerNif.isEmpty() ? QStringLiteral("999999990") : input.customerNif);
    fields << QStringLiteral("C:") +
                  (input.customerCountry.isEmpty() ? QStringLiteral("Desconhecido") : input.customerCountry);
    fields << QStringLiteral("D:") + input.saftType;
    fields << QStringLiteral("E:") + input.status;
    fields << QStringLiteral("F:") + input.date.toString(QStringLiteral("yyyyMMdd"));
    fields << QStringLiteral("G:") + input.uniqueId;
    fields << QStringLiteral("H:") + (input.atcud.isEmpty() ? QStringLiteral("0") : input.atcud);
    // With no VAT lines only I1:0 is written; otherwise, boxes whose sums are zero are left out.
    if (input.vat.isEmpty()) {
        fields << QStringLiteral("I1:0");
    } else {
        fields << QStringLiteral("I1:") + input.taxRegion;
        if (exempt)
            fields << QStringLiteral("I2:") + formatCents(exempt);
        if (reducedBase || reducedVat)
            fields << QStringLiteral("I3:") + formatCents(reducedBase)
                   << QStringLiteral("I4:") + formatCents(reducedVat);
        if (midBase || midVat)
            fields << QStringLiteral("I5:") + formatCents(midBase) << QStringLiteral("I6:") + formatCents(midVat);
        if (normalBase || normalVat)
            fields << QStringLiteral("I7:") + formatCents(normalBase) << QStringLiteral("I8:") + formatCents(normalVat);
    }
    fields << QStringLiteral("N:") + formatCents(input.totalVatCents);
    fields << QStringLiteral("O:") + formatCents(input.grossCents);
    fields << QStringLiteral("Q:") + input.hash4;
    fields << QStringLiteral("R:") + input.certificateNumber;
    QStringList clean;
    for (const QString &field : fields)
        clean << latin1Only(field);
    return clean.join(QLatin1Char('*'));
}

QString hashMessage(const QDateTime &issued, const QDateTime &systemEntry, const QString &documentNo, qint64 grossCents,
                    const QString &previousHash)
{
    // Only the date of issue is used, while the system entry time keeps its seconds.
    return issued.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(';') +
           systemEntry.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char(';') + documentNo +
           QLatin1Char(';') + formatCents(grossCents) + QLatin1Char(';') + previousHash;
}

QString hashCharacters(const QString &signature)
{
    QString out;
    // Positions are 1-based and missing ones are skipped, so a 25-character signature gives three
    // characters.
    for (const int position : {1, 11, 21, 31})
        if (signature.size() >= position)
            out += signature.at(position - 1);
    return out;
}

} // namespace backoffice
