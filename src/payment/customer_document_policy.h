#pragma once

#include <QString>

namespace pos {

// Which documents need a customer's tax number or a registered customer: the document-type table
// and the final consumer's rules put together for the close.
class CustomerDocumentPolicy
{
public:
    // The types issued to a taxpayer (FAC, FT, FR, RC, TC, FACREC, NC, DB, ND).
    static bool requiresTaxId(const QString &documentType);
    // The types issued to a registered customer (RC, TC, DB, NC).
    static bool requiresCustomer(const QString &documentType);
    // A tax number that names someone: upper case without blanks, ".", "-" and "/", not empty and
    // none of the final-consumer or placeholder numbers.
    static bool hasTaxId(const QString &taxId);
    // A registered customer code: a whole number of at least 1 that is not the final consumer's.
    static bool hasCustomer(const QString &code);
    static bool canIssue(const QString &documentType, const QString &taxId);
};

} // namespace pos
