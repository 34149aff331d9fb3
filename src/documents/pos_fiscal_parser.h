#pragma once

#include "documents/pos_field_map.h"
#include "documents/pos_fiscal_data.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace pos {

// Reads the fiscal identity of a closed document from a back-office reply of any of its shapes: element
// names spelt in several ways, values nested in sub-elements, whole documents escaped inside one element.
class PosFiscalParser
{
public:
    // Every leaf element of the reply, and of XML documents sent as text inside it (two levels deep), as
    // local name → trimmed text. The first meaningful value of a name wins over placeholders such as "0".
    // Throws PosXmlParseError when the reply itself is not XML; nested text that is not XML is skipped.
    static PosFieldMap parseFields(const QString &reply);
    static PosFiscalData parse(const QString &reply);
    static QString customerNameFromFields(const PosFieldMap &fields);
    static QString customerVatFromFields(const PosFieldMap &fields);

    // The value of the first name present with a non-blank text, by exact name and then by name with
    // everything but letters and digits removed, compared without case.
    static std::optional<QString> first(const PosFieldMap &fields, const QStringList &names);
    // Empty, or a number equal to zero, once "ATCUD" and ":" are removed.
    static bool isZeroLike(const QString &value);
    // ISO 8601 local date-time; blanks count as the "T" separator.
    static std::optional<QDateTime> parseDate(const std::optional<QString> &text);
};

} // namespace pos
