#pragma once

#include "config/global_data.h"
#include "soap/pos_soap_row.h"
#include "soap/xml_fragment.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace pos {

// Generic reading of the table-shaped answers of the back office.
class ClassicPosRepository
{
public:
    // Rows taken from Table and Empresa elements (those with at least one leaf child; every child
    // is a column, a non-leaf child giving its whole text), unwrapping escaped payloads, XML_ payload
    // elements and leaf texts that hold XML, at most 6 levels deep (deeper levels are ignored).
    // Throws PosError "O servidor SOAP devolveu um erro." for a fault and PosXmlParseError for an
    // answer that is not well-formed.
    static PosSoapRows rows(const QString &text);

    // Accepts the answer of a mutation or throws PosError: "Sem confirmação do Soap_Mob. Atualize o
    // talão antes de repetir." without an answer, "O Soap_Mob devolveu um erro." for a fault, "O
    // Soap_Mob recusou a operação." for a Status of ERROR, ERRO or FAIL. Only the outer document is
    // looked at.
    static void requireNoFault(const std::optional<QString> &text);

    // Sends a compact Mob request (Action, Version "1.0", then the fields in text-node escaping) to
    // the session's endpoint and returns the answer; throws PosError "Sem resposta do servidor
    // SOAP." when nothing or only white space came back.
    static QCoro::Task<QString> read(GlobalData session, QString action, QList<SoapField> fields);
};

} // namespace pos
