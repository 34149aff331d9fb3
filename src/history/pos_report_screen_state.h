#pragma once

#include "config/global_data.h"
#include "history/pos_report.h"

#include <QDateTime>
#include <QObject>
#include <QVariant>
#include <QtQmlIntegration>

#include <QCoro/QCoroTask>

#include <functional>

namespace pos {

// The reports screen: the chosen report, its rows from the back office, the sheet shown and printing.
class PosReportScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant session READ sessionValue WRITE setSessionValue NOTIFY sessionChanged)
    Q_PROPERTY(QString reportId READ reportId NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool printing READ printing NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // The chips: {id, label}.
    Q_PROPERTY(QVariantList reports READ reports CONSTANT)
    // The current report's sheet: title, company line, tax line, moment, width, columns {title, share},
    // and the rows as lists of cell texts.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString companyLine READ companyLine NOTIFY sessionChanged)
    Q_PROPERTY(QString taxLine READ taxLine NOTIFY sessionChanged)
    Q_PROPERTY(QString moment READ moment NOTIFY changed)
    Q_PROPERTY(int sheetWidth READ sheetWidth NOTIFY changed)
    Q_PROPERTY(QVariantList columns READ columns NOTIFY changed)
    Q_PROPERTY(QVariantList cells READ cells NOTIFY changed)
    // The header (the column titles) followed by the cells; empty without rows.
    Q_PROPERTY(QVariantList table READ table NOTIFY changed)

public:
    explicit PosReportScreenState(QObject *parent = nullptr);

    QVariant sessionValue() const { return QVariant::fromValue(m_session); }
    void setSessionValue(const QVariant &value);
    void setSession(const GlobalData &session);

    QString reportId() const { return m_id; }
    bool loading() const { return m_loading; }
    bool printing() const { return m_printing; }
    QString errorText() const { return m_error; }
    QVariantList reports() const;
    QString title() const;
    QString companyLine() const;
    QString taxLine() const;
    QString moment() const;
    int sheetWidth() const { return PosReport::definition(m_id).sheetWidth; }
    QVariantList columns() const;
    QVariantList cells() const;
    QVariantList table() const;
    const QList<PosReportRow> &rows() const { return m_rows; }

    // The lines the printer gets for the current report at this many characters per line.
    QStringList printLines(int width) const;

    // Loads a report (at opening with "1", on a chip, on refresh and on retry).
    Q_INVOKABLE void load(const QString &id) { loadTask(id); }
    QCoro::Task<void> loadTask(QString id);
    // Prints the current report on the receipt printer; ends with snackRequested.
    Q_INVOKABLE void printReport() { printTask(); }
    QCoro::Task<void> printTask();

    // Replaces the clock (tests).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

Q_SIGNALS:
    void sessionChanged();
    void changed();
    void snackRequested(const QString &message);

private:
    GlobalData m_session;
    QString m_id = QStringLiteral("1");
    bool m_loading = true;
    bool m_printing = false;
    QString m_error;
    QList<PosReportRow> m_rows;
    QDateTime m_loadedAt;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
};

} // namespace pos
