/*
 * Keeps the currently published ticket and exposes it to QML. publish replaces the whole data,
 * passes its lines to the line model for row-level updates, and then emits changed so the amount
 * texts bind again.
 */
#include "workspace/classic_ticket_panel.h"

namespace pos {

ClassicTicketPanel::ClassicTicketPanel(QObject *parent)
    : QObject(parent)
    , m_lineModel(new ClassicTicketLineModel(this))
{}

void ClassicTicketPanel::publish(ClassicTicketPanelData data)
{
    m_data = std::move(data);
    // The model's own row signals fire inside setLines, before changed() is emitted.
    m_lineModel->setLines(m_data.lines);
    emit changed();
}

QVariantList ClassicTicketPanel::lines() const
{
    QVariantList out;
    out.reserve(m_data.lines.size());
    for (const ClassicTicketLine &line : m_data.lines) {
        out.append(line.toVariantMap());
    }
    return out;
}

namespace {

QString shown(const std::optional<Money> &amount)
{
    // An absent amount is shown as an empty string, never as zero.
    return amount ? amount->toText() : QString();
}

} // namespace

QString ClassicTicketPanel::netText() const
{
    return shown(m_data.net);
}

QString ClassicTicketPanel::taxText() const
{
    return shown(m_data.tax);
}

QString ClassicTicketPanel::totalText() const
{
    return shown(m_data.total);
}

} // namespace pos
