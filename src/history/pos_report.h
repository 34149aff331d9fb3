#pragma once

#include "documents/pos_field_map.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace pos {

// One row of a sales report: field name → trimmed text, in the answer's order.
using PosReportRow = PosFieldMap;

// How a report cell is shown.
enum class ReportValueKind { normal, documentType, paymentType };

// A column of the report sheet on screen.
struct ReportColumn
{
    QString header;   // UI text key
    double weight;    // its share of the sheet's width is weight × 10, rounded
    QStringList keys; // read with PosReport::reportValue
    ReportValueKind kind = ReportValueKind::normal;
};

// One of the four sales reports.
struct PosReportDefinition
{
    QString id;    // "1" to "4"
    QString title; // UI text key
    QList<ReportColumn> columns;
    int sheetWidth = 360;
};

// The sales reports: the definitions, the tolerant reading of the back office's rows, the codes shown in
// the interface language, and the report as text lines for the receipt printer.
class PosReport
{
public:
    static const QList<PosReportDefinition> &definitions();
    // The definition of an id; the first report for an unknown one.
    static const PosReportDefinition &definition(const QString &id);

    // The rows of a Pos.Report answer: the children of every Empresa element, else of every Table
    // element, else the grandchildren of every Message element, else of every element of at least two
    // leaf children one of which is named like a total or a document. An answer that holds its result as
    // escaped XML is read inside that text. Throws PosXmlParseError when the answer is not XML.
    static QList<PosReportRow> parseRows(const QString &body);

    // The first key with a non-blank value, by exact name and then ignoring case; else "".
    static QString reportValue(const PosReportRow &row, const QStringList &keys);
    // Upper case, accents removed, only A–Z and 0–9 kept.
    static QString normalizeReportToken(const QString &text);
    // A document-type or payment code or description in the interface language; other texts as they are.
    static QString localizedDocumentText(const QString &text);
    static QString localizedPaymentText(const QString &text);
    // A cell as the sheet on screen shows it.
    static QString screenCell(const PosReportRow &row, const ReportColumn &column);

    // The report as printed: title, company, tax number, "POS", the moment, the table, rules of "-";
    // every line at most `width` characters except a centred text longer than the line.
    static QStringList buildPrintLines(const QString &id, const QList<PosReportRow> &rows, int width,
                                       const QString &companyLine, const QString &companyCode,
                                       const QDateTime &now);
    static QStringList buildTablePrintLines(const QString &id, const QList<PosReportRow> &rows, int width);

    static QString fit(const QString &text, int width);
    static QString fitLeft(const QString &text, int width);
    static QString centerPrint(const QString &text, int width);
    static int proportionalWidth(int width, int share);
    static int remainingWidth(int width, const QList<int> &widths, int separators);
    // The company code without a leading "PT".
    static QString companyTaxCode(const QString &companyCode);
};

} // namespace pos
