#pragma once

#include "scripted_soap_server.h"

#include <QHash>
#include <QList>
#include <QString>

namespace pos {

// A small back office behind the scripted server, for the workspace tests: tables with their
// tickets, POS.Insert and POS.Entry that change them, and the reads of POS.Config, POS.Tables,
// POS.Get and POS.Lines that show them. Every answer can be delayed per action, and POS.Insert can
// be made to fail.
class FakeTicketOffice
{
public:
    struct Line
    {
        QString reference;
        int quantity = 1;
        double price = 1;
    };

    explicit FakeTicketOffice(ScriptedSoapServer &server);

    void setDelay(const QString &action, int ms) { m_delays.insert(action, ms); }
    // The next n POS.Insert requests are answered with a SOAP fault.
    void failNextInserts(int n) { m_failInserts = n; }
    // Called when a request arrives, before it is answered.
    std::function<void(const ScriptedSoapServer::Request &)> onRequest;

    QList<Line> lines(const QString &table) const { return m_tickets.value(table); }
    void setLines(const QString &table, const QList<Line> &lines) { m_tickets.insert(table, lines); }
    // Amounts of the ticket lines written with thousands separators ("1.234,50").
    void setGroupedAmounts(bool grouped) { m_grouped = grouped; }
    QList<Line> entryLines(const QString &table) const { return m_entries.value(table); }

    // "I:REF" for each POS.Insert and POS.Entry Insert recorded, in order ("R:" for remove-all).
    QStringList mutations() const;

private:
    ScriptedSoapServer::Reply answer(const ScriptedSoapServer::Request &request);
    QString ticketRows(const QString &table) const;
    QString lineRows(const QString &table) const;
    QString entryAnswer(const QByteArray &body, const QString &table);

    ScriptedSoapServer &m_server;
    QHash<QString, QList<Line>> m_tickets;
    QHash<QString, QList<Line>> m_entries;
    QHash<QString, int> m_delays;
    int m_failInserts = 0;
    bool m_grouped = false;
};

} // namespace pos
