// The partial close's own rules: the line picker (what can be picked, what is paid now and what stays
// open, never everything), the picked line as a ticket line again, the POS.PartialClose request (golden
// text, refusals) and the reading of its answer.
#include "golden_file.h"
#include "locale/pos_locale_controller.h"
#include "payment/pos_partial_close.h"
#include "payment/pos_partial_close_screen_state.h"
#include "soap/pos_error.h"

#include <QTest>

using namespace pos;

namespace {

// Builds a ticket line whose two line numbers are both the given number, whose description is
// "Artigo " plus the reference and whose tax is 23. The unit price is total divided by quantity
// and printed with two decimals, so "9.00" over "3" gives "3.00". The quantity is floored at 1 so
// a zero or unreadable quantity never divides by zero: "0" over "0" gives "0.00".
LinhaPos line(const char *number, const char *reference, const char *quantity, const char *total)
{
    LinhaPos out;
    out.numeroLinha = QString::fromLatin1(number);
    out.numeroLinhaDocumento = QString::fromLatin1(number);
    out.referencia = QString::fromLatin1(reference);
    out.descricao = QStringLiteral("Artigo ") + out.referencia;
    out.quantidade = QString::fromLatin1(quantity);
    out.valorLinhaTotal = QString::fromLatin1(total);
    out.valor = QString::number(Money::read(out.valorLinhaTotal).toDouble() / std::max(1.0, Money::read(out.quantidade).toDouble()), 'f', 2);
    out.percentagemImposto = QStringLiteral("23");
    return out;
}

// Runs the action and returns the PosError message it throws, or "<accepted>" when nothing is
// thrown, so each refusal can be checked with one QCOMPARE. Exceptions of any other type are not
// caught and end the test.
QString failure(const std::function<void()> &action)
{
    try {
        action();
    } catch (const PosError &error) {
        return error.message();
    }
    return QStringLiteral("<accepted>");
}

} // namespace

class TestPartialClose : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every expected amount below is written in this locale's form, with a comma decimal separator
    // and a trailing "€".
    void initTestCase() { PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt_PT")); }

    // Picking every unit leaves nothing open and is refused; all but one is a partial close.
    void pickerKeepsSomethingOpen()
    {
        PosPartialCloseScreenState picker;
        // A zero-priced line; its unit price is also set to "0" so the picker has no price from
        // which to offer it.
        LinhaPos free = line("3", "OFERTA", "1", "0");
        free.valor = QStringLiteral("0");
        picker.setLines({line("1", "BIFE", "3", "9.00"), line("2", "AGUA", "1", "1.00"), free});
        QCOMPARE(picker.lineCards().size(), 2); // a line without price is not offered
        QVERIFY(!picker.canContinue());
        // Four presses on a line of quantity 3; the check below expects the selection to stop at
        // 3.
        for (int i = 0; i < 4; ++i) {
            picker.plus(QStringLiteral("1")); // clamped at the line's 3
        }
        // With the water's only unit also picked, every priced unit is selected and 0,00 stays
        // open, so continuing is refused.
        picker.plus(QStringLiteral("2"));
        QCOMPARE(picker.selected(QStringLiteral("1")), 3.0);
        QVERIFY(!picker.canContinue());
        QCOMPARE(picker.remainsOpen().toText(), QStringLiteral("0,00"));
        // Two presses take the steak from 3 units down to 1: 3,00 plus the water's 1,00 gives 4,00
        // picked, and 9,00 + 1,00 − 4,00 leaves 6,00 open.
        picker.minus(QStringLiteral("1"));
        picker.minus(QStringLiteral("1"));
        QVERIFY(picker.canContinue());
        QCOMPARE(picker.selectedAmountText(), QStringLiteral("4,00 €"));
        QCOMPARE(picker.remainsOpenText(), QStringLiteral("6,00 €"));
        QCOMPARE(picker.selectedLines(), 2);
        // Taking the water to zero removes it from the count of picked lines.
        picker.minus(QStringLiteral("2"));
        QCOMPARE(picker.selectedLines(), 1);
        const QList<PosPartialCloseLine> picked = picker.selection();
        QCOMPARE(picked.size(), 1);
        // One of three units of a 9,00 line: 3,00, and a ticket line of quantity "1".
        QCOMPARE(picked.constFirst().selectedAmount().toText(), QStringLiteral("3,00"));
        // Turning the pick back into a ticket line replaces the quantity and total with the picked
        // part and keeps the reference.
        const LinhaPos back = picked.constFirst().toLinhaPos();
        QCOMPARE(back.quantidade, QStringLiteral("1"));
        QCOMPARE(back.valorLinhaTotal, QStringLiteral("3,00"));
        QCOMPARE(back.referencia, QStringLiteral("BIFE"));
    }

    void pickedQuantityText()
    {
        // Picks half of a 3-unit line of 12.00: 12.00 / 3 × 1.5 = 6,00. Both the quantity and the
        // total come out in the locale's comma form.
        PosPartialCloseLine half = PosPartialCloseLine::fromLinha(line("1", "VINHO", "3", "12.00"), 1.5);
        QCOMPARE(half.toLinhaPos().quantidade, QStringLiteral("1,5"));
        QCOMPARE(half.toLinhaPos().valorLinhaTotal, QStringLiteral("6,00"));
        // With both line numbers cleared, the key is built from reference, description and unit
        // price joined by "|". The unit price here is line()'s 1.00 / 1.
        LinhaPos byName = line("", "X", "1", "1.00");
        byName.numeroLinha.clear();
        byName.numeroLinhaDocumento.clear();
        QCOMPARE(PosPartialCloseLine::key(byName), QStringLiteral("X|Artigo X|1.00"));
    }

    // The request, byte for byte: a credit note with its reference, two picked lines, two payment parts.
    void request()
    {
        GlobalData session;
        session.sessao = QStringLiteral("abc123");
        PosCloseFields fields;
        fields.ticket = QStringLiteral("42");
        fields.documentType = QStringLiteral("NC");
        fields.series = QStringLiteral("A");
        fields.paymentType = QStringLiteral("N");
        fields.amount = QStringLiteral("4.00");
        fields.taxId = QStringLiteral("234567813");
        // A name holding characters that are special in XML; the golden file fixes exactly how it
        // appears in the envelope.
        fields.name = QStringLiteral("Maria <& Filhos>");
        fields.email = QStringLiteral("m@example.pt");
        // Lowercase and padded on purpose; the golden file fixes how the origin type is written.
        fields.originType = QStringLiteral(" vb ");
        fields.originSeries = QStringLiteral("A");
        fields.originNumber = QStringLiteral("7");
        fields.reason = QStringLiteral("Devolução");
        const QList<PosPartialCloseLine> lines{PosPartialCloseLine::fromLinha(line("1", "BIFE", "3", "9.00"), 1),
                                               PosPartialCloseLine::fromLinha(line("2", "AGUA", "1", "1.00"), 1)};
        // The two payment parts write their amounts with a comma and with a dot. Together they are
        // 3 + 1 = 4, the close amount in fields.
        const QString text = PosPartialCloseContract::buildSoapEnvelope(
            session, QStringLiteral("C0001"), fields, QStringLiteral("007"), lines,
            {{QStringLiteral("V"), QStringLiteral("Visa"), QStringLiteral("3,00")},
             {QStringLiteral("N"), QStringLiteral("Numerário"), QStringLiteral("1.00")}});
        // Compares the UTF-8 bytes of the envelope with the stored golden file.
        QUENDA_COMPARE_GOLDEN(QStringLiteral(QUENDA_SOURCE_DIR "/tests/data/payment/partial_close_request.xml"),
                              text.toUtf8());

        // Refused before anything is built.
        QCOMPARE(failure([&] { PosPartialCloseContract::buildSoapEnvelope(session, "C", fields, "7", {}, {}); }),
                 QStringLiteral("POS.PartialClose exige pelo menos uma linha."));
        // A picked line without its document line number is refused with the same message as a
        // zero quantity below.
        PosPartialCloseLine noNumber = lines.constFirst();
        noNumber.numeroLinhaDocumento.clear();
        QCOMPARE(failure([&] { PosPartialCloseContract::buildSoapEnvelope(session, "C", fields, "7", {noNumber}, {}); }),
                 QStringLiteral("Cada linha parcial exige Numero_Linha, Numero_Linha_Documento e quantidade positiva."));
        PosPartialCloseLine nothing = lines.constFirst();
        nothing.selectedQuantity = 0;
        QCOMPARE(failure([&] { PosPartialCloseContract::buildSoapEnvelope(session, "C", fields, "7", {nothing}, {}); }),
                 QStringLiteral("Cada linha parcial exige Numero_Linha, Numero_Linha_Documento e quantidade positiva."));
        // The lines are valid here. Only the credit note's origin number is missing, and that
        // alone is refused.
        PosCloseFields unreferenced = fields;
        unreferenced.originNumber.clear();
        QCOMPARE(failure([&] { PosPartialCloseContract::buildSoapEnvelope(session, "C", unreferenced, "7", lines, {}); }),
                 QStringLiteral("CREDIT_NOTE_REFERENCE_REQUIRED"));
    }

    // Each row pairs a raw reply with either "issued|remaining" or the message of the PosError it
    // raises.
    void acknowledgement_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("outcome");
        // Wraps extra elements in a reply whose status is OK and whose ComId is C1, the id that
        // acknowledgement() expects.
        const auto ok = [](const char *extra) {
            return QStringLiteral("<r><Status>OK</Status><ComId>C1</ComId>") + QString::fromLatin1(extra) +
                   QStringLiteral("</r>");
        };
        QTest::newRow("accepted") << ok("<Talao_Emitido>901</Talao_Emitido><Talao_Restante>77</Talao_Restante>")
                                  << "901|77";
        // Lowercase status and ok, and the alternative element names CommandId, NovoTalao and
        // TalaoRestante, are read the same as the usual ones.
        QTest::newRow("other spellings")
            << "<r><status>ok</status><CommandId>C1</CommandId><NovoTalao>5</NovoTalao><TalaoRestante>6</TalaoRestante></r>"
            << "5|6";
        QTest::newRow("blank") << "  " << "POS.PartialClose sem resposta.";
        // An unclosed element, so the reply cannot be parsed at all.
        QTest::newRow("not XML") << "<r><Status>" << "Resposta POS.PartialClose inválida.";
        QTest::newRow("no status") << "<r><ComId>C1</ComId></r>" << "POS.PartialClose sem Status=OK.";
        QTest::newRow("refused") << "<r><Status>nok</Status></r>" << "POS.PartialClose retornou NOK.";
        // The status is OK and both tickets are present, yet the reply is refused because its
        // ComId is C2, not the expected C1.
        QTest::newRow("another request's answer")
            << "<r><Status>OK</Status><ComId>C2</ComId><Talao_Emitido>1</Talao_Emitido><Talao_Restante>2</Talao_Restante></r>"
            << "ComId da resposta POS.PartialClose não corresponde ao pedido.";
        QTest::newRow("no issued ticket") << ok("<Talao_Restante>77</Talao_Restante>")
                                          << "Resposta POS.PartialClose sem Talao_Emitido.";
        QTest::newRow("no remaining ticket") << ok("<Talao_Emitido>901</Talao_Emitido>")
                                             << "Resposta POS.PartialClose sem Talao_Restante.";
    }
    // Parses the row's reply against the expected id C1. It joins the two tickets with "|" or
    // records the error message, so success and each refusal are checked by one comparison.
    void acknowledgement()
    {
        QFETCH(QString, reply);
        QString outcome;
        try {
            const PosPartialCloseAck ack = PosPartialCloseContract::parseAck(reply, QStringLiteral("C1"));
            outcome = ack.issuedTicket + u'|' + ack.remainingTicket;
        } catch (const PosError &error) {
            outcome = error.message();
        }
        QTEST(outcome, "outcome");
    }
};

// Runs the tests under a non-GUI application; nothing here needs a window.
QTEST_GUILESS_MAIN(TestPartialClose)
#include "tst_partial_close.moc"
