#include "customer_document_policy.h"

#include <QStringList>

namespace pos {

namespace {

QString typeKey(const QString &documentType)
{
    return documentType.trimmed().toUpper();
}

} // namespace

bool CustomerDocumentPolicy::requiresTaxId(const QString &documentType)
{
    static const QStringList types{QStringLiteral("FAC"), QStringLiteral("FT"), QStringLiteral("FR"),
                                   QStringLiteral("RC"),  QStringLiteral("TC"), QStringLiteral("FACREC"),
                                   QStringLiteral("NC"),  QStringLiteral("DB"), QStringLiteral("ND")};
    return types.contains(typeKey(documentType));
}

bool CustomerDocumentPolicy::requiresCustomer(const QString &documentType)
{
    static const QStringList types{QStringLiteral("RC"), QStringLiteral("TC"), QStringLiteral("DB"),
                                   QStringLiteral("NC")};
    return types.contains(typeKey(documentType));
}

bool CustomerDocumentPolicy::hasTaxId(const QString &taxId)
{
    static const QStringList placeholders{QStringLiteral("999999990"),   QStringLiteral("999999999"),
                                          QStringLiteral("99999990"),    QStringLiteral("PT999999990"),
                                          QStringLiteral("PT999999999"), QStringLiteral("11111111111")};
    QString text = taxId.toUpper();
    text.removeIf([](QChar c) { return c.isSpace() || c == u'.' || c == u'-' || c == u'/'; });
    return !text.isEmpty() && !placeholders.contains(text);
}

bool CustomerDocumentPolicy::hasCustomer(const QString &code)
{
    bool ok = false;
    qlonglong value = code.trimmed().toLongLong(&ok);
    if (!ok) {
        value = 0;
    }
    return value >= 1 && value != 99999990;
}

bool CustomerDocumentPolicy::canIssue(const QString &documentType, const QString &taxId)
{
    return !requiresTaxId(documentType) || hasTaxId(taxId);
}

} // namespace pos
