#include "classic_ticket_panel.h"

namespace pos {

ClassicTicketPanel::ClassicTicketPanel(QObject *parent)
    : QObject(parent)
{}

void ClassicTicketPanel::publish(ClassicTicketPanelData data)
{
    m_data = std::move(data);
    m_lines.clear();
    m_lines.reserve(m_data.lines.size());
    for (const ClassicTicketLine &line : m_data.lines) {
        m_lines.append(line.toVariantMap());
    }
    emit changed();
}

} // namespace pos
