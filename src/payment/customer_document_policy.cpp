/*
 * Answers the close's questions about customers by delegating to the document-type table and the
 * final-consumer rules; only the tax-number check does work of its own, normalising the text
 * before testing it.
 */
#include "payment/customer_document_policy.h"

#include "documents/pos_document_types.h"
#include "entities/final_consumer.h"

namespace pos {

bool CustomerDocumentPolicy::requiresTaxId(const QString &documentType)
{
    return PosDocumentTypes::needsTaxId(documentType);
}

bool CustomerDocumentPolicy::requiresCustomer(const QString &documentType)
{
    return PosDocumentTypes::needsCustomer(documentType);
}

bool CustomerDocumentPolicy::hasTaxId(const QString &taxId)
{
    QString text = taxId.toUpper();
    // Separators are dropped, so "123.456-789" is tested as "123456789"; text made only of blanks
    // and separators ends up empty and fails.
    text.removeIf([](QChar c) { return c.isSpace() || c == u'.' || c == u'-' || c == u'/'; });
    return !text.isEmpty() && !finalConsumer::isPlaceholderNumber(text);
}

bool CustomerDocumentPolicy::hasCustomer(const QString &code)
{
    return finalConsumer::isRegisteredCustomerCode(code);
}

// A type that needs no tax number passes whatever text is given.
bool CustomerDocumentPolicy::canIssue(const QString &documentType, const QString &taxId)
{
    return !requiresTaxId(documentType) || hasTaxId(taxId);
}

} // namespace pos
