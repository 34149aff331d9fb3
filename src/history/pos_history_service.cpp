/*
 * Talks to the back office for the history screen and turns its answers into documents.
 * loadHistory and openDocument treat a missing or blank answer as a PosError with a localised
 * message and leave parsing to PosHistoryReader. openDocument fetches the ticket's full content
 * and then its VAT summary, and secondCopy builds the printable invoice from both, filling what
 * the answers lack from the history row by trying alternative column names in order.
 */
#include "history/pos_history_service.h"

#include "documents/pos_document_service.h"
#include "documents/pos_fiscal_parser.h"
#include "documents/pos_invoice_builder.h"
#include "documents/pos_iva_parser.h"
#include "locale/pos_text.h"
#include "soap/pos_error.h"
#include "soap/pos_service.h"
#include "workspace/pos_workspace_service.h"

namespace pos {

QCoro::Task<QList<PosHistoryDocument>> PosHistoryService::loadHistory(GlobalData session)
{
    // Nothing means the back office could not be reached; an answer of only white space is treated
    // the same way.
    const std::optional<QString> body = co_await PosWorkspaceService::getHistoricoUltimos50(session);
    if (!body || body->trimmed().isEmpty()) {
        throw PosError(uiText("historyNoResponse"));
    }
    // parseHistory can throw its own PosError for a SOAP fault or a body that is not XML.
    co_return PosHistoryReader::parseHistory(*body);
}

QCoro::Task<PosInvoice> PosHistoryService::openDocument(GlobalData session, PosHistoryDocument document)
{
    // Kept apart so the error message below can name the ticket.
    const QString ticket = document.talao;
    const std::optional<QString> body =
        co_await PosWorkspaceService::getTalaoCompleto(session, ticket, QStringLiteral("2.0"));
    if (!body || body->trimmed().isEmpty()) {
        throw PosError(uiText("historyTicketNoResponse", {{QStringLiteral("ticket"), ticket}}));
    }
    // Asked only after the document answer arrived; a missing summary becomes an empty text, and
    // secondCopy then reads the summary from the document answer.
    const std::optional<QString> iva = co_await PosDocumentService::getIvaResumo(session, ticket);
    co_return secondCopy(session, document, *body, iva.value_or(QString()));
}

QCoro::Task<std::optional<QString>> PosHistoryService::report(GlobalData session, QString id)
{
    // The report id is passed as the request's value, with an empty list for the remaining
    // argument.
    co_return co_await PosService::postMob(std::move(session), QStringLiteral("Pos.Report"), QStringLiteral("1.0"),
                                           std::move(id), {});
}

PosInvoice PosHistoryService::secondCopy(const GlobalData &session, const PosHistoryDocument &document,
                                         const QString &body, const QString &ivaBody)
{
    const QList<LinhaPos> lines = PosHistoryReader::parseLines(body);
    const PosFiscalData fiscal = PosFiscalParser::parse(body);
    // A blank VAT answer falls back to the document answer, so the summary is never read from
    // white space.
    const QList<PosIvaSummary> vat = PosIvaParser::parse(ivaBody.trimmed().isEmpty() ? body : ivaBody);

    // Each list of names is tried through document.value, so the list order is the priority: the
    // first non-blank exact key wins before any loose name match; none found gives an empty text.
    const auto raw = [&document](std::initializer_list<const char *> keys) {
        QStringList names;
        for (const char *key : keys) {
            names << QString::fromLatin1(key);
        }
        return document.value(names);
    };
    PosInvoiceBuilderOptions options;
    options.clienteNome = document.clienteNome;
    const QString creditReference =
        raw({"Documento_Origem", "DocumentoOrigem", "Referencia_Documento", "ReferenciaDocumento", "uNike"});
    const QString creditReason = raw({"Motivo", "Raison", "Reason"});
    // Only non-empty values are set, leaving the builder's own defaults otherwise.
    if (!creditReference.isEmpty()) {
        options.creditReference = creditReference;
    }
    if (!creditReason.isEmpty()) {
        options.creditReason = creditReason;
    }
    // Without a date in the fiscal data the document keeps the one the history gave, never today's.
    if (const auto date = PosFiscalParser::parseDate(document.data)) {
        options.now = *date;
    }
    // Lines and fiscal data come from the POS.Get 2.0 answer, while discounts, taxes, paid amount,
    // payment type, subtotal and service rate come from the history row under any of the listed
    // names.
    PosInvoice invoice = PosInvoiceBuilder::fromPedido(
        document.clienteNif, session, raw({"Valor_Descontos", "Valor_Desconto", "Descontos"}), document.tipoDocumento,
        fiscal, raw({"Valor_Impostos", "Valor_Imposto", "IVA"}), vat, lines, document.mesa,
        raw({"Valor_Pago", "ValorPago", "Pago", "Amount", "Payment_Amount", "Valor_Recebido", "ValorRecebido"}),
        raw({"Payment_Type", "Tipo_Pagamento", "TipoPagamento", "Forma_Pagamento", "FormaPagamento"}),
        raw({"Valor_Liquido", "Valor_Incidencia", "Subtotal", "Valor_Subtotal"}), document.talao,
        raw({"Taxa_Servico"}), document.total, options);
    // Set after building, so the builder itself does not see the flag.
    invoice.secondCopy = true;
    return invoice;
}

} // namespace pos
