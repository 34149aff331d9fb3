#pragma once

#include "soap/pos_soap_row.h"

#include <QString>

namespace pos {

// Rows of a back-office answer that carry a document or article key (Referencia, Talao,
// Tipo_Documento or Numero_Documento), unwrapping escaped payloads, XML_ payload elements and
// result elements that hold XML, at most 8 levels deep.
// Throws PosError "Resposta SOAP demasiado aninhada." past that depth, "Sessão terminada. Volte a
// entrar no POS." for a fault about an expired session, "O servidor devolveu um erro SOAP." for any
// other fault, and PosXmlParseError for text that is not well-formed.
PosSoapRows readPosSoapRows(const QString &text);

} // namespace pos
