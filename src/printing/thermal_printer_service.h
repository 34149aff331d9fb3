#pragma once

#include "config/app_config.h"
#include "documents/pos_document_language.h"
#include "documents/pos_invoice.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace pos {

// The printer chosen in the configuration, read fresh for every print.
struct PosPrinterConfig
{
    QString address;
    PrinterType type = PrinterType::bluetooth;
    QString bluetoothName = QStringLiteral("Bluetooth");
    QString bluetoothMac;
    PrinterPaperSize paperSize = PrinterPaperSize::mm58;

    bool operator==(const PosPrinterConfig &) const = default;
};

// Receipts on the thermal printer: a document on a 58 mm or 80 mm roll, or plain report lines. Sending
// goes to the network or Bluetooth printer of the configuration; every failure throws PosError with the
// operator's message.
class ThermalPrinterService
{
public:
    // Checks the document may be printed, then composes it for the configured roll and sends it.
    static QCoro::Task<void> printInvoice(PosInvoice invoice, PosDocumentLanguage language);
    // A plain receipt of report lines.
    static QCoro::Task<void> printTextLines(QStringList lines);
    // Line width of a report: 48 on an 80 mm roll, 42 otherwise.
    static int configuredTextLineWidth();

    // The ESC/POS bytes of a document's receipt.
    static QByteArray invoiceReceipt(const PosInvoice &invoice, PosDocumentLanguage language, PrinterPaperSize paper);
    // The ESC/POS bytes of a report receipt.
    static QByteArray textReceipt(const QStringList &lines, PrinterPaperSize paper);

    // The printer of the stored configuration; throws PosError when none is configured.
    static PosPrinterConfig loadPrinterConfig();
    static PosPrinterConfig printerConfig(const std::optional<AppConfig> &config);
    static QCoro::Task<void> connectAndWrite(QByteArray bytes, PosPrinterConfig configuration);
};

} // namespace pos
