#pragma once

#include "soap/pos_soap_row.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pos {

// One row of a salesperson answer: its child elements in document order (local name, trimmed text),
// repeated names kept.
using VendorRow = QList<PosSoapRow::Column>;

// One customer as the back office describes it. Each field is the first child element, in document
// order, named like one of the field's names (case ignored).
struct VendorEntity
{
    QString entity;
    QString name;
    QString alias;
    QString vat;
    QString country;
    QString activity;
    QString color;
    QString address;
    QString number;
    QString locality;
    QString state;
    QString city;
    QString zipCode;
    QString zipDescription;
    QString contact;
    QString phone;
    QString mobile;
    QString email;
    QString notes;

    static VendorEntity fromRow(const VendorRow &row);
    // Each field taken from other when it is not blank there, else kept.
    VendorEntity mergedWith(const VendorEntity &other) const;

    bool operator==(const VendorEntity &) const = default;
};

// A country, activity, state or city of the lookup fields.
struct VendorLookup
{
    QString code;
    QString description;
    bool operator==(const VendorLookup &) const = default;
};

// One of a customer's delivery addresses.
struct VendorAddress
{
    QString code;
    QString description;
    bool operator==(const VendorAddress &) const = default;
};

// An order line saved on the back office.
struct VendorLine
{
    QString code;
    QString description;
    QString quantity;
    QString price;
    QString unit;
    bool operator==(const VendorLine &) const = default;
};

enum class VendorLookupKind { countries, activities, states, cities };

// Readers of the salesperson answers.
class VendorReader
{
public:
    static constexpr int maxLookups = 250;
    static constexpr int maxAddresses = 30;
    static constexpr int maxCustomers = 30;
    static constexpr int maxProducts = 40;

    // Every Table element; else every Empresa element that has child elements; else, at most three
    // levels down, leaf texts that hold "<Table" or "<Empresa", read the same way (the first that gives
    // rows wins). Nothing for a text that is not XML.
    static QList<VendorRow> rows(const QString &text);
    // The text of the first child, in document order, named like one of the names (case ignored).
    static QString first(const VendorRow &row, const QStringList &names);
    // An absent answer, or one that carries a fault, an exception or an error element.
    static bool isFault(const std::optional<QString> &answer);

    static QList<VendorLookup> lookups(VendorLookupKind kind, const QString &text);
    static QList<VendorAddress> addresses(const QString &text);
    // The customers of an entity answer (entitySearchRows): rows with a code and a name, at most 30.
    static QList<VendorEntity> customers(const QString &text);
    // generated · type · number · totalWord + " " + total, from the first row of a close answer (the parts
    // that are empty left out); generated + "." without a row.
    static QString closeSummary(const QString &text, const QString &generated, const QString &totalWord);

    // What a lookup field offers: one item per trimmed code (the first), only those whose description
    // is not empty and differs from the code (case ignored).
    static QList<VendorLookup> offered(const QList<VendorLookup> &items);
};

} // namespace pos
