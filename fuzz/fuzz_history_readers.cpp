// libFuzzer target: any answer handed to the history and report readers gives documents, lines and
// rows or a PosError, and the table lines of every report stay within twice the line width (within it
// whenever its numbers fit in half a line).

#include "history/pos_history_document.h"
#include "history/pos_report.h"
#include "soap/pos_error.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        for (const pos::PosHistoryDocument &doc : pos::PosHistoryReader::parseHistory(text)) {
            (void)doc.displayNumber();
            (void)doc.displayCustomer();
            (void)doc.searchText();
        }
    } catch (const pos::PosError &) {
    }
    try {
        (void)pos::PosHistoryReader::parseLines(text);
    } catch (const pos::PosError &) {
    }
    try {
        const QList<pos::PosReportRow> rows = pos::PosReport::parseRows(text);
        for (const int width : {32, 42, 48}) {
            for (const QString id : {"1", "2", "3", "4"}) {
                for (const QString &line : pos::PosReport::buildTablePrintLines(id, rows, width)) {
                    if (line.size() > 2 * width) {
                        std::abort();
                    }
                }
            }
        }
    } catch (const pos::PosError &) {
    }
    return 0;
}
