/*
 * Canonicalises the back office's numeric document ids. normalizeInternalId accepts only ASCII
 * digits and strips leading zeros; resolveInternalId applies the same check to the candidate
 * first, then to the fallback.
 */
#include "documents/pos_document_reference.h"

namespace pos {

std::optional<QString> PosDocumentReference::normalizeInternalId(const std::optional<QString> &text)
{
    const QString trimmed = text ? text->trimmed() : QString();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    // Skips leading zeros. "0070" keeps "70", while "000" runs to the end and gives nothing.
    qsizetype first = 0;
    while (first < trimmed.size() && trimmed.at(first) == QLatin1Char('0')) {
        ++first;
    }
    if (first == trimmed.size()) {
        return std::nullopt; // zero is not an id
    }
    return trimmed.mid(first);
}

std::optional<QString> PosDocumentReference::resolveInternalId(const std::optional<QString> &fallback,
                                                               const std::optional<QString> &candidate)
{
    if (auto id = normalizeInternalId(candidate)) {
        return id;
    }
    return normalizeInternalId(fallback);
}

} // namespace pos
