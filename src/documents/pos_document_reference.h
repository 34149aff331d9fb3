#pragma once

#include <QString>
#include <optional>

namespace pos {

// The back office's numeric internal id of a document, in canonical form.
class PosDocumentReference
{
public:
    // Decimal digits only (at least one), greater than zero, of any length; leading zeros dropped.
    // Anything else gives nothing.
    static std::optional<QString> normalizeInternalId(const std::optional<QString> &text);
    // The candidate when it is a valid id, else the fallback when that is one.
    static std::optional<QString> resolveInternalId(const std::optional<QString> &fallback,
                                                    const std::optional<QString> &candidate);
};

} // namespace pos
