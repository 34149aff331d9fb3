// The ESC/POS composer: text in the printer's code table, only the style changes sent, rows, QR codes.

#include "escpos_roll.h"
#include "printing/pos_escpos_generator.h"
#include "printing/pos_escpos_text.h"

#include <QtTest>

using namespace pos;

namespace {

// Builds a byte string from integer literals, so that command bytes and their numeric arguments,
// including zeros where a C string would end, can be written as one list.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values) {
        result.append(static_cast<char>(value));
    }
    return result;
}

} // namespace

class TestEscPosGenerator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs an input text with the exact bytes toCp1252 must give. Characters of the code
    // page keep their byte, look-alikes become a close plain character, and anything left becomes
    // '?'.
    void cp1252_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("ascii") << "Bica 0,80" << QByteArray("Bica 0,80");
        QTest::newRow("portuguese") << "Ação às Ílhavo" << QByteArray("A\xe7\xe3o \xe0s \xcdlhavo");
        QTest::newRow("euro") << "5€" << QByteArray("5\x80");
        QTest::newRow("curly quotes") << "“Menu” ‘x’" << QByteArray("\x93Menu\x94 \x91x'");
        QTest::newRow("dashes and ellipsis") << "a–b—c…" << QByteArray("a\x96" "b\x97" "c\x85");
        // These characters get plain replacements (apostrophe, double quote, full stop) even
        // though the code page has them.
        QTest::newRow("kept replacements") << "D´Ouro » • x" << QByteArray("D'Ouro \" . x");
        QTest::newRow("no-break space") << "1\u00a0kg" << QByteArray("1 kg");
        // Letters outside the code page fall back to their base letter, while ó, which the page
        // has, keeps its own byte.
        QTest::newRow("letters without the mark") << "Łódź ăș Ő" << QByteArray("L\xf3" "dz as O");
        QTest::newRow("ligature") << "ﬁlete" << QByteArray("filete");
        QTest::newRow("full width") << "ＡＢ１" << QByteArray("AB1");
        // A letter followed by a combining accent is composed first, so the pair becomes one byte.
        QTest::newRow("decomposed accent") << "Cafe\u0301" << QByteArray("Caf\xe9");
        QTest::newRow("minus and prime") << "−5 2′" << QByteArray("-5 2'");
        QTest::newRow("nothing close") << "Pizza 🍕 中" << QByteArray("Pizza ? ?");
        QTest::newRow("line breaks") << "a\nb\tc\r" << QByteArray("a b c ");
        // The ESC, GS and NUL bytes in the input each become '?', so the output carries no raw
        // command bytes. The explicit length keeps the NUL inside the QString.
        QTest::newRow("printer commands") << QString::fromLatin1("x\x1b@\x1dV\0y", 7) << QByteArray("x?@?V?y");
        QTest::newRow("C1 control") << "a\u0085b" << QByteArray("a?b");
    }

    void cp1252()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        const QByteArray encoded = PosEscPosText::toCp1252(text);
        QCOMPARE(encoded, expected);
        // printable must give one character per encoded byte, so widths measured on it match what
        // the printer receives.
        QCOMPARE(PosEscPosText::printable(text).size(), encoded.size());
    }

    void cp1252TableRoundTrips()
    {
        // Every byte from blank to 0xFF that maps to a character must map back to the same byte.
        // DEL and bytes the table leaves unmapped (0) are skipped.
        for (int byte = 0x20; byte <= 0xFF; ++byte) {
            const char32_t c = PosEscPosText::cp1252Char(static_cast<unsigned char>(byte));
            if (byte == 0x7F || c == 0) {
                continue;
            }
            QCOMPARE(PosEscPosText::cp1252Byte(c), byte);
        }
        QCOMPARE(PosEscPosText::cp1252Byte(U'\u0153'), 0x9C);
        // A character outside the code page gives -1 rather than a byte.
        QCOMPARE(PosEscPosText::cp1252Byte(U'\u0101'), -1);
    }

    void latin1PayloadNeverFails()
    {
        // toLatin1 puts '?' for what Latin-1 lacks instead of failing, and é keeps its Latin-1
        // byte.
        QCOMPARE(PosEscPosText::toLatin1(QStringLiteral("A:1*S:NU;0.80 €")), QByteArray("A:1*S:NU;0.80 ?"));
        QCOMPARE(PosEscPosText::toLatin1(QStringLiteral("C:Desconhecido*é")), QByteArray("C:Desconhecido*\xe9"));
    }

    // Each text sends its position, only what changed in the style, Kanji off, the code table, the bytes.
    void onlyStyleChangesAreSent()
    {
        EscPosGenerator out(PrinterPaperSize::mm80);
        out.initialize();
        out.text(QStringLiteral("A"), EscPosStyle::left());
        out.text(QStringLiteral("B"), EscPosStyle::left());
        out.text(QStringLiteral("C"), EscPosStyle::titleCenter());
        out.text(QStringLiteral("D"), EscPosStyle::smallLeft());
        out.text(QStringLiteral("E"), EscPosStyle::plain());
        // After the reset, every text repeats its position and the Kanji and table commands.
        // Alignment, bold and font bytes appear only when they differ from the previous text: B
        // sends none, C sends centre and bold, and D sends them back plus its font. E's plain
        // style sends no style or table bytes.
        const QByteArray expected =
            bytes({0x1B, '@', 0x1B, 't', 16}) +                                            //
            bytes({0x1B, '$', 0, 0, 0x1C, '.', 0x1B, 't', 16, 'A', 0x0A}) +                //
            bytes({0x1B, '$', 0, 0, 0x1C, '.', 0x1B, 't', 16, 'B', 0x0A}) +                //
            bytes({0x1B, '$', 0, 0, 0x1B, 'a', 1, 0x1B, 'E', 1, 0x1C, '.', 0x1B, 't', 16, 'C', 0x0A}) +
            bytes({0x1B, '$', 0, 0, 0x1B, 'a', 0, 0x1B, 'E', 0, 0x1B, 'M', 1, 0x1C, '.', 0x1B, 't', 16, 'D', 0x0A}) +
            bytes({0x1B, '$', 0, 0, 0x1C, '.', 'E', 0x0A});
        QCOMPARE(out.bytes(), expected);
    }

    // Column positions: a unit starts at unit × width / 12 − 1 dots; right-aligned text ends 5 dots before
    // the next column. Positions above 255 dots carry their high byte.
    void rowPositions()
    {
        EscPosGenerator out(PrinterPaperSize::mm80);
        out.initialize();
        // Two columns of six units fill the line's twelve units.
        out.row({{QStringLiteral("Sub Total"), 6, EscPosStyle::left()}, {QStringLiteral("10,84"), 6, EscPosStyle::right()}});
        // 576 × 12 / 12 − 1 − 5 = 570; five characters of 12 dots start at 510 = 0x01FE.
        QVERIFY(out.bytes().contains(
            bytes({0x1B, '$', 0xFE, 0x01, 0x1B, 'a', 2, 0x1C, '.', 0x1B, 't', 16, '1', '0', ',', '8', '4', 0x0A})));
        // The left column starts at dot 0, sent as low and high bytes 0, 0.
        QVERIFY(out.bytes().contains(bytes({0x1B, '$', 0, 0, 0x1C, '.', 0x1B, 't', 16, 'S', 'u', 'b'})));
    }

    void longColumnTextContinuesInTheNextRow()
    {
        EscPosGenerator out(PrinterPaperSize::mm58);
        out.initialize();
        out.row({{QStringLiteral("Multibanco cartao de credito estrangeiro"), 6, EscPosStyle::left()},
                 {QStringLiteral("12,30"), 6, EscPosStyle::right()}});
        // The decoder turns the bytes back into printed lines on a 58 mm roll, so the test checks
        // the visible layout.
        const QStringList printed = escpos::EscPosDecoder::decode(out.bytes(), 58).transcript();
        // 15 characters fit the left half of a 58 mm line; the text breaks between words. The amount ends at
        // dot 378, so it starts at dot 318, in column 26.
        QCOMPARE(printed, (QStringList{QStringLiteral("Multibanco                12,30"), QStringLiteral("cartao de"),
                                       QStringLiteral("credito"), QStringLiteral("estrangeiro")}));
    }

    void qrCodeCommandsCarryExplicitLengths()
    {
        // 253 bytes of payload: the store command's length is 256, whose low byte is zero.
        const QString payload(253, QLatin1Char('7'));
        EscPosGenerator out(PrinterPaperSize::mm80);
        out.initialize();
        out.qrCode(payload, 6);
        // Centring, then module size 6, then the error-correction setting, then the store command.
        // Its length bytes 0 and 1 give 256, which is 3 header bytes plus 253 of payload.
        QByteArray expected = bytes({0x1B, 'a', 1, 0x1D, '(', 'k', 3, 0, 49, 67, 6, 0x1D, '(', 'k', 3, 0, 49, 69, 48,
                                     0x1D, '(', 'k', 0, 1, 49, 80, 48});
        expected += payload.toLatin1();
        expected += bytes({0x1D, '(', 'k', 3, 0, 49, 81, 48});
        // mid(5) skips the five bytes that initialize writes (the reset and the code-table
        // command).
        QCOMPARE(out.bytes().mid(5), expected);
        QCOMPARE(escpos::EscPosDecoder::decode(out.bytes(), 80).qrPayloads(), QList<QByteArray>{payload.toLatin1()});
    }

    // A long fiscal payload at module size 8 would be wider than a 58 mm line; it is printed smaller.
    void qrCodeShrinksToFitTheLine()
    {
        const QByteArray payload = QByteArray("A:501964843*B:999999990*C:PT*D:FS*E:N*F:20250305*G:FS A/12*") +
                                   QByteArray(180, 'X');
        const int size = EscPosGenerator::fittingModuleSize(payload, 8, 384);
        QVERIFY(size < 8);
        EscPosGenerator out(PrinterPaperSize::mm58);
        out.initialize();
        out.qrCode(QString::fromLatin1(payload), 8);
        const auto roll = escpos::EscPosDecoder::decode(out.bytes(), 58);
        QCOMPARE(roll.lines.constLast().moduleSize, size);
        QVERIFY(roll.lines.constLast().height <= 384);
        // With height = modules × size, height > 384 − modules means modules × (size + 1) > 384.
        // The code fits the 384-dot line, but one module size larger would not.
        QVERIFY(roll.lines.constLast().height > 384 - roll.lines.constLast().height / size);
    }
};

QTEST_MAIN(TestEscPosGenerator)
#include "tst_escpos_generator.moc"
