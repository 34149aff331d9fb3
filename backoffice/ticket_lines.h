#pragma once

#include "database.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace backoffice {

struct ArticleInfo
{
    QString reference;
    QString description;
    qint64 priceCents = 0;
    QString vatCode;
    int rateBp = 0;
    QString saftClass;
    QString law;
    bool stockControl = false;
    bool isService = false;
    bool isMenu = false;
    bool openPrice = false;
    QString unit;
    QString flavours;
};

// One stored line of a ticket or of a temporary entry. Menu components repeat their parent's
// line number, carry their own document line number and zero amounts.
struct LineRecord
{
    int lineNo = 0;
    int docLineNo = 0;
    std::optional<int> parentDocLineNo;
    QString reference;
    QString description;
    QString flavours;
    qint64 qtyMilli = 0;
    qint64 unitCents = 0;
    qint64 discountMp = 0;
    qint64 extraDiscountCents = 0;
    QString vatCode;
    int rateBp = 0;
    QString saftClass;
    QString law;
    bool stockControl = false;
    qint64 grossCents = 0;
};

// Where a set of lines lives: the lines of a ticket, or a user's temporary entry for a position.
struct LineScope
{
    QString table;          // "ticket_line" or "temp_entry_line"
    QStringList keyColumns; // fixed column names
    QVariantList keys;

    static LineScope ticket(qint64 ticketId);
    static LineScope entry(const QString &company, qint64 userId, int tableNo);
    QString where() const;
};

QList<LineRecord> loadLines(const Database &db, const LineScope &scope);
// Adds an article line (and its menu components) at the end.
void insertLines(const Database &db, const LineScope &scope, const ArticleInfo &article,
                 const QList<ArticleInfo> &components, qint64 qtyMilli, qint64 unitCents, qint64 discountMp,
                 qint64 userId, const QDateTime &now);
// Copies whole records (renumbered after the existing lines).
void appendRecords(const Database &db, const LineScope &scope, const QList<LineRecord> &records, qint64 userId,
                   const QDateTime &now);
// Takes quantity of a reference off the most recent lines; lines reaching zero go with their
// components. Returns the quantity actually removed.
qint64 removeQuantity(const Database &db, const LineScope &scope, const QString &reference, qint64 qtyMilli);
void clearLines(const Database &db, const LineScope &scope);
// Sets the discount of every article line: a percentage, or an amount spread by gross value.
void applyGlobalDiscount(const Database &db, const LineScope &scope, qint64 percentMp, qint64 amountCents);

} // namespace backoffice
