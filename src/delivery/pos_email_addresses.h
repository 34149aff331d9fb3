#pragma once

#include <QString>
#include <QStringList>

namespace pos {

// An address the mail rules accept: the trimmed text has 1 to 254 characters, no white space, and matches
// the address pattern as a whole.
bool isValidEmailAddress(const QString &text);

// A tax number reduced to its ASCII letters and digits ("PT 123-456-789" → "PT123456789").
QString normalizeVat(const QString &text);

// A tax number that names a real customer: it has digits, and they are not the final consumer's 999999990.
bool hasRealVat(const QString &vat);

// Every valid address in a back-office answer, first occurrence of each (ignoring case) in the order found:
// the texts of elements whose local name contains "mail", and XML embedded as text up to two levels deep.
// An answer that is not XML is searched as plain text.
QStringList emailsFromXmlResponse(const QString &text);

} // namespace pos
