#pragma once

#include "documents/linha_pos.h"
#include "payment/pos_partial_close.h"

#include <QHash>
#include <QObject>
#include <QVariant>
#include <QtQmlIntegration>

namespace pos {

// The line picker of a partial close: the ticket's lines that can be paid apart, how much of each is
// picked (minus and plus, within the line's quantity), what is paid now and what stays open. Something
// must always stay open: picking everything is a whole close.
class PosPartialCloseScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString ticket READ ticket WRITE setTicket NOTIFY changed)
    // {key, description, detail, flavours, selected, quantity} per offered line.
    Q_PROPERTY(QVariantList lines READ lineCards NOTIFY changed)
    Q_PROPERTY(QString selectedAmount READ selectedAmountText NOTIFY changed)
    Q_PROPERTY(QString remainsOpen READ remainsOpenText NOTIFY changed)
    Q_PROPERTY(int selectedLines READ selectedLines NOTIFY changed)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)

public:
    explicit PosPartialCloseScreenState(QObject *parent = nullptr);

    QString ticket() const { return m_ticket; }
    void setTicket(const QString &ticket);
    // The ticket's lines; only those that count for a partial close are offered.
    void setLines(const QList<LinhaPos> &lines);

    QVariantList lineCards() const;
    Q_INVOKABLE void minus(const QString &key) { change(key, -1); }
    Q_INVOKABLE void plus(const QString &key) { change(key, +1); }
    double selected(const QString &key) const { return m_selected.value(key); }

    Money selectedAmount() const;
    Money remainsOpen() const;
    QString selectedAmountText() const;
    QString remainsOpenText() const;
    int selectedLines() const;
    bool canContinue() const;
    // The picked lines, in the ticket's order.
    QList<PosPartialCloseLine> selection() const;

    // "Continuar pagamento": hands the selection on (only while canContinue). Going back hands nothing.
    Q_INVOKABLE void accept();
    Q_INVOKABLE void back();

Q_SIGNALS:
    void changed();
    // The picker is done: with the picked lines, or nothing (empty) when the operator went back.
    void finished(const QList<pos::PosPartialCloseLine> &selection);

private:
    void change(const QString &key, int step);

    QString m_ticket;
    QList<LinhaPos> m_lines;
    QHash<QString, double> m_selected; // only quantities above 0
};

} // namespace pos
