/*
 * Stores, reads and rewrites the item lines of a ticket or of a user's temporary entry, with one
 * set of functions serving both through LineScope, which names the table and the key columns and
 * values that select the set. Every query builds its WHERE clause from LineScope::where() and
 * binds scope.keys positionally, so column names and key values must stay in the same order. Lines
 * are numbered twice: lineNo groups a menu article with its components, and docLineNo is unique
 * per stored row and is what parentDocLineNo points to. Insertion and copying take fresh numbers
 * from nextNumbers and write through insertRecord, which uses the same column list that loadLines
 * reads by index.
 */
#include "ticket_lines.h"

#include "amounts.h"

namespace backoffice {

// A ticket's lines are selected by the single key ticket_id.
LineScope LineScope::ticket(qint64 ticketId)
{
    return {QStringLiteral("ticket_line"), {QStringLiteral("ticket_id")}, {ticketId}};
}

// A temporary entry is selected by company, user and table number together; the three values are
// listed in the same order as their columns.
LineScope LineScope::entry(const QString &company, qint64 userId, int tableNo)
{
    return {QStringLiteral("temp_entry_line"),
            {QStringLiteral("company_code"), QStringLiteral("user_id"), QStringLiteral("table_no")},
            {company, userId, tableNo}};
}

// Builds one placeholder per key column, so a ticket gives "ticket_id = ? " and an entry gives
// "company_code = ? AND user_id = ? AND table_no = ?", to be bound with scope.keys.
QString LineScope::where() const
{
    QStringList parts;
    for (const QString &column : keyColumns)
        parts << column + QStringLiteral(" = ?");
    return parts.join(QStringLiteral(" AND "));
}

// The order of these columns fixes the value indices read in loadLines and the value order in
// insertRecord, and insertRecord splits this text on ", ", so a new column must be added in all
// three places and keep that separator.
static const char *const kColumns =
    "line_no, doc_line_no, parent_doc_line_no, reference, description, flavours, qty_milli, unit_cents, "
    "discount_mp, extra_discount_cents, vat_code, rate_bp, saft_class, law, stock_control, gross_cents";

// Returns the scope's lines ordered by line number and then document line number, so a menu
// article comes before its components; an empty scope gives an empty list.
QList<LineRecord> loadLines(const Database &db, const LineScope &scope)
{
    QSqlQuery query = db.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY line_no, doc_line_no")
                                  .arg(QLatin1String(kColumns), scope.table, scope.where()),
                              scope.keys);
    QList<LineRecord> out;
    while (query.next()) {
        LineRecord line;
        line.lineNo = query.value(0).toInt();
        line.docLineNo = query.value(1).toInt();
        // A NULL parent leaves the optional empty, which is how article lines are told apart from
        // menu components.
        if (!query.value(2).isNull())
            line.parentDocLineNo = query.value(2).toInt();
        line.reference = query.value(3).toString();
        line.description = query.value(4).toString();
        line.flavours = query.value(5).toString();
        line.qtyMilli = query.value(6).toLongLong();
        line.unitCents = query.value(7).toLongLong();
        line.discountMp = query.value(8).toLongLong();
        line.extraDiscountCents = query.value(9).toLongLong();
        line.vatCode = query.value(10).toString();
        line.rateBp = query.value(11).toInt();
        line.saftClass = query.value(12).toString();
        line.law = query.value(13).toString();
        // The stored flag is read as an integer and any non-zero value counts as true.
        line.stockControl = query.value(14).toInt() != 0;
        line.grossCents = query.value(15).toLongLong();
        out.append(line);
    }
    return out;
}

// The column list is the scope's key columns, then kColumns, then the two audit columns, and the
// values are appended in exactly that order with one "?" per column.
static void insertRecord(const Database &db, const LineScope &scope, const LineRecord &line, qint64 userId,
                         const QDateTime &now)
{
    QStringList columns = scope.keyColumns;
    columns << QString::fromLatin1(kColumns).split(QStringLiteral(", "));
    columns << QStringLiteral("created_at") << QStringLiteral("created_by");
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    QVariantList values = scope.keys;
    // An absent parent is written as a null QVariant so the column stays NULL.
    values << line.lineNo << line.docLineNo << (line.parentDocLineNo ? QVariant(*line.parentDocLineNo) : QVariant())
           << line.reference << line.description << line.flavours << line.qtyMilli << line.unitCents << line.discountMp
           << line.extraDiscountCents << line.vatCode << line.rateBp << line.saftClass << line.law
           << (line.stockControl ? 1 : 0) << line.grossCents << now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
           << userId;
    db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(scope.table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            values);
}

// Returns the next free line and document line numbers, one above the current maxima; COALESCE
// makes an empty scope start at 1 and 1.
static QPair<int, int> nextNumbers(const Database &db, const LineScope &scope)
{
    QSqlQuery query =
        db.exec(QStringLiteral("SELECT COALESCE(MAX(line_no), 0), COALESCE(MAX(doc_line_no), 0) FROM %1 WHERE %2")
                    .arg(scope.table, scope.where()),
                scope.keys);
    query.next();
    return {query.value(0).toInt() + 1, query.value(1).toInt() + 1};
}

void insertLines(const Database &db, const LineScope &scope, const ArticleInfo &article,
                 const QList<ArticleInfo> &components, qint64 qtyMilli, qint64 unitCents, qint64 discountMp,
                 qint64 userId, const QDateTime &now)
{
    // The article line takes the next line number and document line number; its components reuse
    // that line number.
    auto [lineNo, docLineNo] = nextNumbers(db, scope);
    LineRecord line;
    line.lineNo = lineNo;
    line.docLineNo = docLineNo;
    line.reference = article.reference;
    line.description = article.description;
    line.qtyMilli = qtyMilli;
    line.unitCents = unitCents;
    line.discountMp = discountMp;
    line.vatCode = article.vatCode;
    line.rateBp = article.rateBp;
    line.saftClass = article.saftClass;
    line.law = article.law;
    line.stockControl = article.stockControl;
    line.grossCents = lineGross(qtyMilli, unitCents, discountMp);
    insertRecord(db, scope, line, userId, now);
    // Each component gets the following document line number, points back to the article's, and
    // carries the article's quantity; its price, discount and gross stay at zero.
    for (const ArticleInfo &component : components) {
        LineRecord part;
        part.lineNo = lineNo;
        part.docLineNo = ++docLineNo;
        part.parentDocLineNo = line.docLineNo;
        part.reference = component.reference;
        part.description = component.description;
        part.qtyMilli = qtyMilli;
        part.vatCode = component.vatCode;
        part.rateBp = component.rateBp;
        part.saftClass = component.saftClass;
        part.law = component.law;
        part.stockControl = component.stockControl;
        insertRecord(db, scope, part, userId, now);
    }
}

void appendRecords(const Database &db, const LineScope &scope, const QList<LineRecord> &records, qint64 userId,
                   const QDateTime &now)
{
    auto [lineNo, docLineNo] = nextNumbers(db, scope);
    QHash<int, int> lineMap, docMap;
    for (const LineRecord &source : records) {
        LineRecord line = source;
        if (!lineMap.contains(source.lineNo))
            lineMap.insert(source.lineNo, lineNo++);
        line.lineNo = lineMap.value(source.lineNo);
        line.docLineNo = docLineNo++;
        docMap.insert(source.docLineNo, line.docLineNo);
        // A parent is mapped only if it was copied earlier in the list; otherwise the record's own
        // new document line number is used.
        if (source.parentDocLineNo)
            line.parentDocLineNo = docMap.value(*source.parentDocLineNo, line.docLineNo);
        insertRecord(db, scope, line, userId, now);
    }
}

// Candidates are article lines of the reference with positive quantity, newest document line
// first, so the most recent lines are reduced first. Removing 3000 from lines of 2000 (newest) and
// 5000 deletes the first with its components and leaves 4000 on the second; the return is 3000, or
// less when the lines hold less.
qint64 removeQuantity(const Database &db, const LineScope &scope, const QString &reference, qint64 qtyMilli)
{
    QSqlQuery query = db.exec(QStringLiteral("SELECT doc_line_no, qty_milli, unit_cents, discount_mp, "
                                             "extra_discount_cents FROM %1 WHERE %2 AND reference = ? AND "
                                             "parent_doc_line_no IS NULL AND qty_milli > 0 ORDER BY doc_line_no DESC")
                                  .arg(scope.table, scope.where()),
                              QVariantList(scope.keys) << reference);
    struct Candidate
    {
        int docLineNo;
        qint64 qty, unit, discount, extra;
    };
    QList<Candidate> candidates;
    while (query.next())
        candidates.append({query.value(0).toInt(), query.value(1).toLongLong(), query.value(2).toLongLong(),
                           query.value(3).toLongLong(), query.value(4).toLongLong()});
    // The matching rows are collected first, and the deletes and updates run only afterwards.
    qint64 remaining = qtyMilli;
    for (const Candidate &line : candidates) {
        if (remaining <= 0)
            break;
        const qint64 take = qMin(remaining, line.qty);
        remaining -= take;
        const qint64 left = line.qty - take;
        // A line brought to zero is deleted together with every component whose parent is its
        // document line number.
        if (left == 0) {
            db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 AND (doc_line_no = ? OR parent_doc_line_no = ?)")
                        .arg(scope.table, scope.where()),
                    QVariantList(scope.keys) << line.docLineNo << line.docLineNo);
        } else {
            // The extra discount is recomputed from extra times the remaining quantity over the
            // old quantity, and gross is recomputed for the new quantity minus that extra.
            const qint64 extra = roundedDivision(line.extra * left, line.qty);
            // The bound values follow the text order: the three SET values, then the scope keys,
            // then the document line number.
            db.exec(QStringLiteral("UPDATE %1 SET qty_milli = ?, extra_discount_cents = ?, gross_cents = ? "
                                   "WHERE %2 AND doc_line_no = ?")
                        .arg(scope.table, scope.where()),
                    QVariantList{left, extra, lineGross(left, line.unit, line.discount) - extra} + scope.keys
                        << line.docLineNo);
            // Components follow the parent's new quantity so they stay in step with it.
            db.exec(QStringLiteral("UPDATE %1 SET qty_milli = ? WHERE %2 AND parent_doc_line_no = ?")
                        .arg(scope.table, scope.where()),
                    QVariantList{left} + scope.keys << line.docLineNo);
        }
    }
    return qtyMilli - remaining;
}

void clearLines(const Database &db, const LineScope &scope)
{
    db.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(scope.table, scope.where()), scope.keys);
}

// Only article lines with a non-zero unit price take part; components and free lines are left as
// they are.
void applyGlobalDiscount(const Database &db, const LineScope &scope, qint64 percentMp, qint64 amountCents)
{
    QList<LineRecord> lines = loadLines(db, scope);
    lines.removeIf([](const LineRecord &line) { return line.parentDocLineNo.has_value() || line.unitCents == 0; });
    QList<qint64> extras(lines.size(), 0);
    // An amount is spread in proportion to each line's gross before the extra discount; the last
    // line takes what remains so the parts add up exactly. With 1000 cents over grosses 3000 and
    // 7000, the first line gets roundedDivision(1000 * 3000, 10000) and the last gets 1000 minus
    // that.
    if (amountCents > 0) {
        qint64 base = 0;
        for (const LineRecord &line : lines)
            base += lineGross(line.qtyMilli, line.unitCents, line.discountMp);
        qint64 given = 0;
        // When the base is zero no line receives an extra and all extras stay zero.
        for (qsizetype i = 0; i < lines.size() && base > 0; ++i) {
            const qint64 gross = lineGross(lines[i].qtyMilli, lines[i].unitCents, lines[i].discountMp);
            extras[i] = i + 1 == lines.size() ? amountCents - given : roundedDivision(amountCents * gross, base);
            given += extras[i];
        }
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        LineRecord &line = lines[i];
        // With an amount, each line keeps its stored percentage discount and the percentMp
        // argument is not used; without one, the percentage replaces every line's discount and the
        // extras are zero.
        if (amountCents <= 0)
            line.discountMp = percentMp;
        const qint64 gross = lineGross(line.qtyMilli, line.unitCents, line.discountMp) - extras[i];
        db.exec(QStringLiteral("UPDATE %1 SET discount_mp = ?, extra_discount_cents = ?, gross_cents = ? WHERE %2 "
                               "AND doc_line_no = ?")
                    .arg(scope.table, scope.where()),
                QVariantList{line.discountMp, extras[i], gross} + scope.keys << line.docLineNo);
    }
}

} // namespace backoffice
