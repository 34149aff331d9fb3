#pragma once

#include <QString>

namespace pos {

// One VAT-rate row of a document's tax summary, as the back office wrote it.
struct PosIvaSummary
{
    QString imposto;    // tax name, such as "IVA"
    QString incidencia; // taxable base
    QString taxa;       // rate in percent
    QString lei;        // exemption law text
    QString valor;      // tax amount

    bool hasAnyValue() const;
    QString toString() const;

    bool operator==(const PosIvaSummary &) const = default;
};

} // namespace pos
