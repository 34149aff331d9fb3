#pragma once

#include "scripted_soap_server.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace pos {

// A small back office behind the scripted server for the close tests: open tickets per table with
// their lines and customer, the payments registered on them, and the close, which issues a numbered
// document with ATCUD, QR code and VAT summary. How the close and its read-back behave is set per
// test: the answer lost (with or without the close applied), a refusal, a ticket that stays open, the
// fiscal identity arriving late.
class FakeCloseOffice
{
public:
    struct Line
    {
        QString reference;
        QString description;
        int quantity = 1;
        double price = 1;
    };

    struct Ticket
    {
        QString number;
        QList<Line> lines;
        double discountPercent = 0;
        QString entity;
        QString taxId;
        QString name;
        QString email;
    };

    struct Customer
    {
        QString entity;
        QString name;
        QString taxId;
        QString email;
    };

    struct Payment
    {
        QString code;
        QString amount;
        QString method;
    };

    enum class CloseMode {
        Issue,              // close, answer OK
        LoseAnswer,         // nothing applied, the connection closed without an answer
        IssueAndLoseAnswer, // closed, the connection closed without an answer
        KeepOpen,           // answer OK but leave the ticket at its table
        Refuse,             // SOAP fault with closeRefusal as its text
    };

    explicit FakeCloseOffice(ScriptedSoapServer &server);

    QString companyDocumentType = QStringLiteral("VB");
    CloseMode closeMode = CloseMode::Issue;
    QString closeRefusal;
    // The next POS.Close and POS.PartialClose requests answered this way before returning to Issue. A
    // partial close issues the picked quantities and moves the rest of the ticket to a new one.
    int closeModeUses = 1;
    // POS.Get 2.0 answers that still hold no number, no ATCUD and no QR code.
    int fiscalReadsWithheld = 0;
    // POS.Get 2.0 answers, after the withheld ones, that are not XML at all.
    int fiscalReadsGarbled = 0;
    // Pos.Vat answers OK but keeps the ticket's customer as it was.
    bool vatIgnored = false;
    // Pos.Vat keeps no entity code for the final consumer's codes ("0", "99999990").
    bool finalConsumerCodeDropped = false;
    // POS.Payment.Add refused.
    bool paymentAddRefused = false;
    QList<Customer> customers;
    // Called for each request before it is answered.
    std::function<void(const ScriptedSoapServer::Request &)> onRequest;

    // Opens a ticket at a table; its number is the next one.
    QString open(const QString &table, const QList<Line> &lines);
    void addLine(const QString &table, const Line &line);
    const Ticket *ticketAt(const QString &table) const;
    // The open ticket of a table, to change as another terminal would.
    Ticket &ticket(const QString &table) { return m_tables[table]; }
    QList<Payment> payments(const QString &ticket) const { return m_payments.value(ticket); }
    // Documents issued: ticket number → document number.
    QHash<QString, int> issued() const { return m_issued; }

    // The ComId of a request, and the requests of an action.
    static QString comId(const QByteArray &body);
    QList<ScriptedSoapServer::Request> requests(const QString &action) const;
    QStringList actions() const;

    static double total(const Ticket &ticket);

private:
    ScriptedSoapServer::Reply answer(const ScriptedSoapServer::Request &request);
    QString ticketRow(const QString &table, const Ticket &ticket) const;
    QString lineRows(const Ticket &ticket) const;
    QString closedDocument(const QString &ticket, bool withheld) const;
    // The mode of the next close: closeMode while closeModeUses lasts, then Issue.
    CloseMode takeCloseMode();
    ScriptedSoapServer::Reply close(const ScriptedSoapServer::Request &request);
    ScriptedSoapServer::Reply partialClose(const ScriptedSoapServer::Request &request);
    QString tableOf(const QString &ticket) const;

    ScriptedSoapServer &m_server;
    QHash<QString, Ticket> m_tables; // open tickets by table
    QHash<QString, Ticket> m_closed; // closed tickets by ticket number
    QHash<QString, QList<Payment>> m_payments;
    QHash<QString, int> m_issued;
    QHash<QString, QString> m_types; // document type of each closed ticket
    int m_nextTicket = 500;
    int m_nextDocument = 40;
};

} // namespace pos
