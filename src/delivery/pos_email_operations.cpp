/*
 * Wraps two back-office requests sent through PosService::postMob: the per-document e-mail
 * payload, keyed by a normalized numeric id and a language code, and the addresses used on earlier
 * documents of a tax number. Both return the answer text as given, or none.
 */
#include "delivery/pos_email_operations.h"

#include "documents/pos_document_reference.h"
#include "locale/pos_text.h"
#include "soap/pos_error.h"
#include "soap/pos_service.h"

namespace pos {

QCoro::Task<std::optional<QString>> PosEmailOperations::getDocumentEmailPayload(GlobalData session, QString documentId,
                                                                                QString languageCode)
{
    // The id is checked here as well, so other callers cannot send a non-numeric one.
    const std::optional<QString> id = PosDocumentReference::normalizeInternalId(documentId);
    if (!id) {
        throw PosError(uiText("emailNeedsNumericId"));
    }
    QString language = languageCode.trimmed();
    // A blank argument falls back to the session's language; if that is blank too, an empty
    // Codigo_Lingua goes out.
    if (language.isEmpty()) {
        language = session.codigoLingua.trimmed();
    }
    const QList<XmlFragment> elements{XmlFragment::element(u"Document", *id),
                                      XmlFragment::element(u"Codigo_Lingua", language)};
    co_return co_await PosService::postMob(std::move(session), QStringLiteral("ReadDocumentEmailPayload"),
                                           QStringLiteral("1.0"), *id, elements);
}

QCoro::Task<std::optional<QString>> PosEmailOperations::searchDocumentEmailsByVat(GlobalData session, QString vat)
{
    // Trimmed only, not normalized; the suggestion code passes a tax number already reduced to
    // letters and digits.
    const QString trimmed = vat.trimmed();
    const QList<XmlFragment> elements{XmlFragment::element(u"VatNumber", trimmed)};
    co_return co_await PosService::postMob(std::move(session), QStringLiteral("POS.Email.Candidates"),
                                           QStringLiteral("1.0"), trimmed, elements);
}

} // namespace pos
