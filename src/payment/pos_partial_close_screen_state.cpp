/*
 * Keeps the ticket lines that count for a partial close and a per-key picked quantity, and derives
 * from them the QML cards, the amount paid now, the amount left open and whether the operator may
 * go on. Each mutator emits changed, so QML re-reads every property after any pick. selection() is
 * the single source for both the amount shown and what accept() hands on through finished; back()
 * hands on an empty list instead.
 */
#include "payment/pos_partial_close_screen_state.h"

#include "workspace/ticket_utils.h"

#include <algorithm>

namespace pos {

namespace {

double quantityOf(const LinhaPos &line)
{
    return Money::read(line.quantidade).toDouble();
}

QString euros(const Money &amount)
{
    return amount.toText() + QStringLiteral(" €");
}

} // namespace

PosPartialCloseScreenState::PosPartialCloseScreenState(QObject *parent)
    : QObject(parent)
{
}

void PosPartialCloseScreenState::setTicket(const QString &ticket)
{
    m_ticket = ticket;
    emit changed();
}

void PosPartialCloseScreenState::setLines(const QList<LinhaPos> &lines)
{
    m_lines.clear();
    for (const LinhaPos &line : lines) {
        // Only lines accepted by ticket::linhaContaParaParcial are offered. The old picks are
        // cleared below because their keys could belong to lines that are no longer offered.
        if (ticket::linhaContaParaParcial(line)) {
            m_lines.append(line);
        }
    }
    m_selected.clear();
    emit changed();
}

void PosPartialCloseScreenState::change(const QString &key, int step)
{
    // A key that matches no offered line changes nothing and emits nothing.
    for (const LinhaPos &line : std::as_const(m_lines)) {
        if (PosPartialCloseLine::key(line) != key) {
            continue;
        }
        // The pick moves one unit at a time between 0 and the line's quantity. For a line of 1,5
        // picked at 1, plus gives 2, which clamps to 1,5. Reaching 0 removes the key, so
        // m_selected only ever holds positive quantities.
        const double next = std::clamp(m_selected.value(key) + step, 0.0, quantityOf(line));
        if (next > 0) {
            m_selected.insert(key, next);
        } else {
            m_selected.remove(key);
        }
        emit changed();
        return;
    }
}

QVariantList PosPartialCloseScreenState::lineCards() const
{
    QVariantList out;
    for (const LinhaPos &line : m_lines) {
        const QString key = PosPartialCloseLine::key(line);
        out.append(QVariantMap{{QStringLiteral("key"), key},
                               {QStringLiteral("description"), line.descricao},
                               {QStringLiteral("detail"), line.referencia + QStringLiteral(" • ") +
                                                              Money::read(line.valorLinhaTotal).toText()},
                               {QStringLiteral("flavours"), line.flavours},
                               {QStringLiteral("selected"), number::quantityText(m_selected.value(key))},
                               {QStringLiteral("quantity"), number::quantityText(quantityOf(line))}});
    }
    return out;
}

QList<PosPartialCloseLine> PosPartialCloseScreenState::selection() const
{
    QList<PosPartialCloseLine> out;
    for (const LinhaPos &line : m_lines) {
        // A line that was never picked reads as 0 from the hash and is skipped, so the result
        // follows the ticket's order.
        const double quantity = m_selected.value(PosPartialCloseLine::key(line));
        if (quantity > 0) {
            out.append(PosPartialCloseLine::fromLinha(line, quantity));
        }
    }
    return out;
}

Money PosPartialCloseScreenState::selectedAmount() const
{
    Money sum;
    for (const PosPartialCloseLine &line : selection()) {
        sum += line.selectedAmount();
    }
    return sum;
}

Money PosPartialCloseScreenState::remainsOpen() const
{
    Money all;
    for (const LinhaPos &line : m_lines) {
        all += Money::read(line.valorLinhaTotal);
    }
    const Money rest = all - selectedAmount();
    // The amount left open is never shown below zero.
    return rest < Money() ? Money() : rest;
}

QString PosPartialCloseScreenState::selectedAmountText() const
{
    return euros(selectedAmount());
}

QString PosPartialCloseScreenState::remainsOpenText() const
{
    return euros(remainsOpen());
}

int PosPartialCloseScreenState::selectedLines() const
{
    // Counts the picked lines, not units: two units of one line count as 1.
    return int(m_selected.size());
}

bool PosPartialCloseScreenState::canContinue() const
{
    double picked = 0;
    double all = 0;
    for (const LinhaPos &line : m_lines) {
        picked += m_selected.value(PosPartialCloseLine::key(line));
        all += quantityOf(line);
    }
    // The small margin absorbs double rounding on fractional quantities. Something must stay open:
    // with lines of 2 and 1, picking 3 gives false, and so does picking nothing.
    return picked > 0.000001 && picked < all - 0.000001;
}

void PosPartialCloseScreenState::accept()
{
    if (canContinue()) {
        emit finished(selection());
    }
}

void PosPartialCloseScreenState::back()
{
    // An empty list tells the receiver that the operator went back.
    emit finished({});
}

} // namespace pos
