#pragma once

#include "workspace/classic_ticket_line.h"
#include "workspace/classic_ticket_line_model.h"

#include <QObject>
#include <QVariantList>
#include <QtQmlIntegration>

namespace pos {

// The published ticket: replaced whole on every ticket change, so that only what binds to it (the
// ticket panel) redraws.
class ClassicTicketPanel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace")
    // The lines for a list view: only the rows that change are redrawn.
    Q_PROPERTY(pos::ClassicTicketLineModel *lineModel READ lineModel CONSTANT)
    // The amounts as shown ("12,50"), empty while the ticket has none.
    Q_PROPERTY(QString netText READ netText NOTIFY changed)
    Q_PROPERTY(QString taxText READ taxText NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)

public:
    explicit ClassicTicketPanel(QObject *parent = nullptr);

    const ClassicTicketPanelData &data() const { return m_data; }
    void publish(ClassicTicketPanelData data);

    // The lines as maps (reference, description, details, quantity, total as shown), made when asked.
    QVariantList lines() const;
    ClassicTicketLineModel *lineModel() const { return m_lineModel; }
    bool hasNet() const { return m_data.net.has_value(); }
    bool hasTax() const { return m_data.tax.has_value(); }
    Money net() const { return m_data.net.value_or(Money()); }
    Money tax() const { return m_data.tax.value_or(Money()); }
    Money total() const { return m_data.total.value_or(Money()); }
    QString netText() const;
    QString taxText() const;
    QString totalText() const;

signals:
    void changed();

private:
    ClassicTicketPanelData m_data;
    ClassicTicketLineModel *m_lineModel;
};

} // namespace pos
