/*
 * Holds the reports screen's state for QML: the chosen report id, its rows, the loading and
 * printing flags and the error text. From PosReport's definitions it derives the sheet's title,
 * columns, cells and print lines. loadTask sets the loading flag, awaits the back office's answer,
 * parses it into rows or an error text, stamps the moment and emits changed. printTask builds
 * lines at the printer's configured width and reports the outcome through snackRequested. Both
 * coroutines hold a QPointer so they touch no member if the object is destroyed while they await,
 * and the replaceable clock lets tests fix every moment.
 */
#include "history/pos_report_screen_state.h"

#include "history/pos_history_service.h"
#include "locale/pos_text.h"
#include "printing/thermal_printer_service.h"
#include "soap/pos_error.h"

#include <QPointer>
#include <QRegularExpression>

namespace pos {

namespace {

// A failure's text without a leading "Exception:".
QString failureText(const QString &message)
{
    // Anchored at the start, so "Exception:  Timeout" becomes "Timeout" while an "Exception:"
    // later in the text stays; the copy is needed because remove works in place.
    static const QRegularExpression prefix(QStringLiteral("^Exception:\\s*"));
    return QString(message).remove(prefix);
}

} // namespace

PosReportScreenState::PosReportScreenState(QObject *parent)
    : QObject(parent)
{
}

void PosReportScreenState::setSessionValue(const QVariant &value)
{
    // A variant that does not hold a GlobalData yields a default-constructed one here.
    setSession(value.value<GlobalData>());
}

void PosReportScreenState::setSession(const GlobalData &session)
{
    m_session = session;
    emit sessionChanged();
}

QVariantList PosReportScreenState::reports() const
{
    QVariantList out;
    for (const PosReportDefinition &report : PosReport::definitions()) {
        // The label joins the id and the translated title, e.g. "2. " followed by report 2's
        // title.
        out.append(QVariantMap{{QStringLiteral("id"), report.id},
                               {QStringLiteral("label"),
                                report.id + QStringLiteral(". ") + uiText(report.title.toLatin1().constData())}});
    }
    return out;
}

QString PosReportScreenState::title() const
{
    return uiText(PosReport::definition(m_id).title.toLatin1().constData());
}

QString PosReportScreenState::companyLine() const
{
    const QString name = m_session.descricao.trimmed();
    // A blank company description falls back to the company code.
    return name.isEmpty() ? m_session.empresa : name;
}

QString PosReportScreenState::taxLine() const
{
    return uiText("taxId") + QStringLiteral(" : ") + PosReport::companyTaxCode(m_session.empresa);
}

QString PosReportScreenState::moment() const
{
    // Until a load finishes this shows the current clock; afterwards it shows when the last load
    // ended, whether it succeeded or failed.
    return (m_loadedAt.isValid() ? m_loadedAt : m_clock()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariantList PosReportScreenState::columns() const
{
    QVariantList out;
    for (const ReportColumn &column : PosReport::definition(m_id).columns) {
        // A weight of 2.45 gives 24.5, which lround turns into 25. Only the column whose header
        // key is "total" is right-aligned.
        out.append(QVariantMap{{QStringLiteral("title"), uiText(column.header.toLatin1().constData())},
                               {QStringLiteral("share"), int(std::lround(column.weight * 10))},
                               {QStringLiteral("alignRight"), column.header == QLatin1String("total")}});
    }
    return out;
}

QVariantList PosReportScreenState::cells() const
{
    const QList<ReportColumn> &columns = PosReport::definition(m_id).columns;
    QVariantList out;
    // One list of texts per row, in the definition's column order.
    for (const PosReportRow &row : m_rows) {
        QStringList cells;
        for (const ReportColumn &column : columns) {
            cells << PosReport::screenCell(row, column);
        }
        out.append(cells);
    }
    return out;
}

QVariantList PosReportScreenState::table() const
{
    // Without rows there is no header either, so the screen gets an empty table.
    if (m_rows.isEmpty()) {
        return {};
    }
    QStringList header;
    for (const ReportColumn &column : PosReport::definition(m_id).columns) {
        header << uiText(column.header.toLatin1().constData());
    }
    return QVariantList{header} + cells();
}

QStringList PosReportScreenState::printLines(int width) const
{
    // The printed moment is the time of printing, not m_loadedAt.
    return PosReport::buildPrintLines(m_id, m_rows, width, companyLine(), m_session.empresa, m_clock());
}

QCoro::Task<void> PosReportScreenState::loadTask(QString id)
{
    QPointer<PosReportScreenState> self(this);
    // An unknown id becomes the first report's id, so m_id always names a defined report.
    m_id = PosReport::definition(id).id;
    m_loading = true;
    m_error.clear();
    emit changed();
    QList<PosReportRow> rows;
    QString failure;
    try {
        const std::optional<QString> body = co_await PosHistoryService::report(m_session, m_id);
        // No answer or a blank one is reported as a failure that names the report id.
        if (!body || body->trimmed().isEmpty()) {
            throw PosError(uiText("posReportNoResponse", {{QStringLiteral("id"), m_id}}));
        }
        rows = PosReport::parseRows(*body);
    } catch (const PosError &error) {
        failure = failureText(error.message());
    }
    // The object may have been destroyed while awaiting; return before touching any member.
    if (!self) {
        co_return;
    }
    if (failure.isEmpty()) {
        m_rows = std::move(rows);
    } else {
        // On failure the old rows are dropped so the sheet never shows another report's data next
        // to an error.
        m_rows.clear();
        m_error = failure;
    }
    m_loadedAt = m_clock();
    m_loading = false;
    emit changed();
}

QCoro::Task<void> PosReportScreenState::printTask()
{
    // m_loading starts true, so printing is refused until the first load has finished.
    if (m_printing || m_loading) {
        co_return;
    }
    QPointer<PosReportScreenState> self(this);
    m_printing = true;
    emit changed();
    // Starts as the success text and is replaced by the failure text if printing throws.
    QString message = uiText("reportPrintSuccess");
    try {
        co_await ThermalPrinterService::printTextLines(printLines(ThermalPrinterService::configuredTextLineWidth()));
    } catch (const PosError &error) {
        message = failureText(error.message());
    } catch (const std::exception &error) {
        message = failureText(QString::fromUtf8(error.what()));
    }
    if (!self) {
        co_return;
    }
    // The flag is cleared and changed emitted before the snack, so the print button is enabled
    // again when the message appears.
    m_printing = false;
    emit changed();
    emit snackRequested(message);
}

} // namespace pos
