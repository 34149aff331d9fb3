#pragma once

#include "documents/linha_pos.h"
#include "soap/pos_soap_row.h"

#include <QMap>
#include <QString>

namespace pos {

// Ticket lines read from the back office's answers (the line record itself knows no transport).
class LinhaPosReader
{
public:
    // A line row of POS.Get or POS.Lines.
    static LinhaPos fromRow(const PosSoapRow &row);
    // A Line of a confirmed POS.Entry answer.
    static LinhaPos fromEntryLine(const QMap<QString, QString> &line);
};

} // namespace pos
