#pragma once

#include <QString>

namespace pos {

// Which documents need a customer's tax number or a registered customer. Document types are
// compared trimmed and in upper case.
class CustomerDocumentPolicy
{
public:
    // FAC, FT, FR, RC, TC, FACREC, NC, DB and ND are issued to a taxpayer.
    static bool requiresTaxId(const QString &documentType);
    // RC, TC, DB and NC are issued to a registered customer.
    static bool requiresCustomer(const QString &documentType);
    // A tax number that names someone: upper case without blanks, ".", "-" and "/", not empty and
    // none of the final-consumer or placeholder numbers.
    static bool hasTaxId(const QString &taxId);
    // A registered customer code: a whole number of at least 1 that is not the final consumer's.
    static bool hasCustomer(const QString &code);
    static bool canIssue(const QString &documentType, const QString &taxId);
};

} // namespace pos
