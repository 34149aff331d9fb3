#pragma once

#include "documents/pos_field_map.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace pos {

// The fiscal identity of a closed document as read back from the back office. Every value is optional;
// the default value (nothing read) is the fallback when a reply held nothing usable.
struct PosFiscalData
{
    std::optional<QString> documentNumber;
    std::optional<QString> documentId;
    std::optional<QString> documentType;
    std::optional<QString> series;
    std::optional<QDateTime> date;
    std::optional<QString> atcud;
    std::optional<QString> qrCode;
    std::optional<QString> hash;
    std::optional<QString> uniqueId;
    std::optional<QString> companyName;
    std::optional<QString> companyAddress;
    std::optional<QString> companyNif;
    std::optional<QString> companyPhone;
    std::optional<QString> companyHeader;
    std::optional<QString> customerName;
    std::optional<QString> customerNif;
    std::optional<QString> customerAddress; // the customer's own address, never the issuer's
    std::optional<QString> notes;
    std::optional<QString> netTotal;
    std::optional<QString> vatTotal;
    std::optional<QString> discountTotal;
    std::optional<QString> total;
    std::optional<QString> certificationText;
    std::optional<QString> atSubmissionText;
    PosFieldMap fields; // every leaf element that was read

    // A document number, or an ATCUD or QR payload that holds a fiscal value.
    bool hasFiscalIdentity() const;

    // Present and, once upper-cased with every "ATCUD" and ":" removed and trimmed, neither empty nor "0".
    static bool isFiscalValue(const std::optional<QString> &value);

    bool operator==(const PosFiscalData &) const = default;
};

} // namespace pos
