// The whole entity record the editor saves, over real HTTPS: every field written by Entity.Create
// and Entity.Update comes back unchanged from Entity.Read and Entity.Query (hostile text included),
// the English names stand in for absent Portuguese ones, values the record cannot take are refused,
// a tax number already taken is refused as a fault, and the maps tab keeps its own records.
#include "backoffice_test_client.h"
#include "database.h"

#include <QtTest>

using namespace backoffice;
using namespace backoffice::test;

namespace {

// Builds the raw EntidadeFicha payload for the SX envelope. Each pair becomes one element named by
// its key, in the order given, and its value goes through envelope::escape5 first. Keys are
// inserted as they are, so they must already be valid element names. A repeated key yields a
// repeated element. For example, {{"Pais","PT"}} gives
// "<EntidadeFicha><Pais>PT</Pais></EntidadeFicha>".
QString ficha(const Fields &values)
{
    QString out = QStringLiteral("<EntidadeFicha>");
    for (const auto &[key, value] : values)
        out += QStringLiteral("<%1>%2</%1>").arg(key, envelope::escape5(value));
    return out + QStringLiteral("</EntidadeFicha>");
}

// Holds markup characters, both quote kinds, a CDATA terminator and non-Latin letters. It is used
// as Nome in fullRecord and as a map Morada, and it must come back exactly as sent.
const QString kHostileName = QStringLiteral("Tasca <\"Zé\"> & 'Filhos' ]]> Ñandú Ltd. 東京");
// Holds text that already looks escaped ("&amp;", "]]&gt;") and a newline. The tests expect these
// literally, neither decoded nor collapsed.
const QString kHostileNotes =
    QStringLiteral("Entregar à porta <b>&amp;</b> \"sempre\" 'cedo' ]]> ]]&gt; — çãõ\nsegunda linha");

// The editor's English names and the Portuguese field each one stands for.
const QList<QPair<QString, QString>> kEnglish = {
    {"Name", "Nome"},
    {"VatNumber", "Contribuinte"},
    {"Country", "Pais"},
    {"Activity", "Actividade"},
    {"Address", "Morada1"},
    {"Number", "Numero"},
    {"Address_", "Morada2"},
    {"District", "Localidade"},
    {"State", "Estado"},
    {"City", "Municipio"},
    {"StateRegistration", "Inscricao_Estadual"},
    {"MunicipalRegistration", "Inscricao_Municipal"},
    {"ZipCode", "Codigo_Postal"},
    {"Zip", "Descricao_Postal"},
    {"Contact", "Nome_Contacto"},
    {"Phone", "Telefone"},
    {"Mobile", "Telemovel"},
    {"Email", "E_Mail"},
    {"Note", "Observacoes"},
    {"Type", "Tipo_Entidade"},
};

// Every field of the editor (Entidade aside), as the editor sends them for a new customer.
Fields fullRecord(const QString &nif)
{
    // Leaves out Entidade so that the server assigns the code which create() reads back. The nif
    // argument goes under Contribuinte, so each test can pass a tax number no other test uses.
    return {
        {"Nome", kHostileName},
        {"Alias", "Tasca do Zé"},
        {"Contribuinte", nif},
        {"Pais", "PT"},
        {"Actividade", "REST"},
        {"Tipo_Preco", "2"},
        {"Morada1", "Rua de Cedofeita"},
        {"Numero", "410-A"},
        {"Morada2", "Loja 3, traseiras"},
        {"Localidade", "Porto"},
        {"Estado", "13"},
        {"Municipio", "1312"},
        {"Inscricao_Estadual", "IE-778.12"},
        {"Inscricao_Municipal", "IM/0042"},
        {"Codigo_Postal", "4050-174"},
        {"Descricao_Postal", "Porto"},
        {"Nome_Contacto", "Zé Fonseca"},
        {"Telefone", "222111333"},
        {"Telemovel", "912000111"},
        {"Fax", "222111334"},
        {"E_Mail", "geral@tascadoze.example.pt"},
        {"Prazo_Pagamento", "30D"},
        {"Codigo_Iva_Empresa", "NOR"},
        {"Tipo_Entidade", "C"},
        {"Cor", "Blue"},
        {"Limite_Credito", "1500.00"},
        {"Desconto1", "5"},
        {"Desconto2", "2.5"},
        {"Vendedor", "rui@tascadorio.example.pt"},
        {"Zona", "Norte"},
        {"Observacoes", kHostileNotes},
        {"Activo", "1"},
        {"Privado", "1"},
    };
}

// The record plus the English names with the same texts, as the editor writes them.
Fields withEnglishNames(const Fields &record)
{
    // Starts from a copy of the record, so every Portuguese pair keeps its place and the English
    // ones follow in kEnglish order.
    Fields out = record;
    // For each Portuguese key that has an English counterpart, one English pair with the same text
    // is appended. Fields without a counterpart (Alias, Fax, Cor…) appear once only. For example,
    // {"Pais","PT"} adds {"Country","PT"}.
    for (const auto &[english, portuguese] : kEnglish)
        for (const auto &[key, value] : record)
            if (key == portuguese)
                out.append({english, value});
    // Because both names carry identical text, the round-trip checks pass whichever name the
    // server reads first.
    return out;
}

} // namespace

// QtTest runs the slots in declared order against one server and session that initTestCase sets
// up. Entities created by earlier slots stay in the database, which is why every test uses its own
// tax number: a reused one would trip the duplicate rule.
class TestBackofficeEntityRecord : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyFieldComesBackAsSent();
    void englishNamesStandInForAbsentPortugueseOnes();
    void updateChangesWhatIsSentAndKeepsTheRest();
    // Each _data slot feeds its namesake one row at a time. The rows table the field or request,
    // the value and the Status code expected back.
    void valuesTheRecordCannotTake_data();
    void valuesTheRecordCannotTake();
    void takenTaxNumberIsRefusedAsAFault();
    void mapsTabKeepsItsOwnRecords();
    void mapsFaults_data();
    void mapsFaults();

private:
    // The helpers wrap every SX call with the shared session. sx returns the raw reply for tests
    // that expect faults, and sxRows decodes rows after requiring HTTP 200.
    HttpReply sx(const QString &action, const QString &query, const QString &raw = {});
    QList<RowMap> sxRows(const QString &action, const QString &query, const QString &raw = {});
    QString create(const Fields &record);
    int count(const char *table);

    // Owns the server under test for the whole case. It is created in initTestCase and destroyed
    // with the test object.
    std::unique_ptr<TestBackoffice> m_bo;
    // Holds the session token from signIn. sx puts it into every envelope, so nothing can be sent
    // before initTestCase has run.
    QString m_session;
};

void TestBackofficeEntityRecord::initTestCase()
{
    m_bo = std::make_unique<TestBackoffice>();
    // If the server fails to start, its error text is shown and the whole case stops here.
    QVERIFY2(m_bo->started(), qPrintable(m_bo->error()));
    m_session = m_bo->signIn(demo::kUser, demo::kPassword);
    QVERIFY(!m_session.isEmpty());
}

HttpReply TestBackofficeEntityRecord::sx(const QString &action, const QString &query, const QString &raw)
{
    // Takes a fresh ComId from nextComId on each call, so no two requests from this test carry the
    // same id.
    return m_bo->post(QStringLiteral("SX"), envelope::sx(m_session, m_bo->nextComId(), action, query, raw));
}

QList<RowMap> TestBackofficeEntityRecord::sxRows(const QString &action, const QString &query, const QString &raw)
{
    const HttpReply reply = sx(action, query, raw);
    // QVERIFY2 expands to a bare return on failure, which cannot compile in a function returning a
    // list. The lambda confines that return, records the failure and lets this function still hand
    // back whatever rows the body holds.
    [&] { QVERIFY2(reply.status == 200, reply.body.constData()); }();
    return answer::rows(reply.body);
}

QString TestBackofficeEntityRecord::create(const Fields &record)
{
    // The query is empty because the record itself is the payload. Any reply other than 200 is
    // recorded as a failure through the same lambda.
    const HttpReply reply = sx(QStringLiteral("Entity.Create"), QString(), ficha(record));
    [&] { QVERIFY2(reply.status == 200, reply.body.constData()); }();
    // value(0) yields an empty row when the answer has no rows. An empty string therefore means
    // the create failed, which callers check with isEmpty.
    return answer::rows(reply.body).value(0).value(QStringLiteral("Entidade"));
}

int TestBackofficeEntityRecord::count(const char *table)
{
    // Counts rows straight in the server's database, past the HTTP layer. This is how refused
    // requests are shown to write nothing. The table name is spliced in unquoted, so only literal
    // names are passed.
    return m_bo->server()
        .database()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))
        .toInt();
}

void TestBackofficeEntityRecord::everyFieldComesBackAsSent()
{
    const Fields record = fullRecord(QStringLiteral("516200011"));
    // Sends both name sets, as the editor does, while the comparison below checks only the
    // Portuguese keys.
    const QString code = create(withEnglishNames(record));
    QVERIFY(!code.isEmpty());

    const QList<RowMap> read = sxRows(QStringLiteral("Entity.Read"), code);
    QCOMPARE(read.size(), 1);
    // The search finds it by its tax number written another way, and carries the whole record too.
    const QList<RowMap> found = sxRows(QStringLiteral("Entity.Query"), QStringLiteral("PT 516 200 011"));
    QCOMPARE(found.size(), 1);
    // The same checks run on Read and on Query, so the search row must carry every field of the
    // record, the hostile texts included.
    for (const RowMap &row : {read[0], found[0]}) {
        QCOMPARE(row.value(QStringLiteral("Entidade")), code);
        // Every key sent must be present and byte-equal. A field dropped or re-escaped by either
        // action fails here with its name shown.
        for (const auto &[key, value] : record) {
            QVERIFY2(row.contains(key), qPrintable(key));
            QCOMPARE(row.value(key), value);
        }
        // What the answers carried before stays.
        QCOMPARE(row.value(QStringLiteral("Email")), QStringLiteral("geral@tascadoze.example.pt"));
    }
}

void TestBackofficeEntityRecord::englishNamesStandInForAbsentPortugueseOnes()
{
    // Only the English names, except Nome, sent under both names with different texts.
    Fields english{{"Nome", "Nome em português"}, {"Name", "English name"}};
    // Uses a tax number distinct from the other tests so that the duplicate rule does not
    // interfere.
    const Fields record = fullRecord(QStringLiteral("516200038"));
    // Adds every English name paired with the value of its Portuguese field, skipping Nome, which
    // is already present under both names with different text.
    for (const auto &[englishName, portuguese] : kEnglish)
        for (const auto &[key, value] : record)
            if (key == portuguese && key != QLatin1String("Nome"))
                english.append({englishName, value});
    const QString code = create(english);
    QVERIFY(!code.isEmpty());

    const RowMap row = sxRows(QStringLiteral("Entity.Read"), code).value(0);
    // When both names arrive with different text, the Portuguese one wins.
    QCOMPARE(row.value(QStringLiteral("Nome")), QStringLiteral("Nome em português"));
    for (const auto &[englishName, portuguese] : kEnglish) {
        if (portuguese == QLatin1String("Nome"))
            continue;
        // This never reaches cend() here, because every Portuguese name in kEnglish is a key of
        // fullRecord. A new kEnglish pair without such a key would dereference the end iterator.
        const auto sent = std::find_if(record.cbegin(), record.cend(),
                                       [&](const auto &field) { return field.first == portuguese; });
        // The value sent only under the English name must be stored and read back under the
        // Portuguese one.
        QCOMPARE(row.value(portuguese), sent->second);
    }
}

void TestBackofficeEntityRecord::updateChangesWhatIsSentAndKeepsTheRest()
{
    const Fields record = fullRecord(QStringLiteral("516200020"));
    // Created without the English names, so only the Portuguese keys are stored.
    const QString code = create(record);
    QVERIFY(!code.isEmpty());

    const QString notes = QStringLiteral("Novo: <nota> & \"outra\" 'mais' ]]> fim");
    // The update carries only the fields it changes, plus Entidade matching the query code. The
    // fields it leaves out must survive untouched.
    HttpReply reply = sx(QStringLiteral("Entity.Update"), code,
                         ficha({{"Entidade", code},
                                {"Observacoes", notes},
                                {"Limite_Credito", "250,5"},
                                {"Desconto1", "10"},
                                {"Desconto2", "0"},
                                {"Privado", "0"},
                                {"Inscricao_Municipal", "IM/0043"}}));
    QVERIFY2(reply.status == 200, reply.body.constData());
    RowMap row = sxRows(QStringLiteral("Entity.Read"), code).value(0);
    QCOMPARE(row.value(QStringLiteral("Observacoes")), notes);
    QCOMPARE(row.value(QStringLiteral("Limite_Credito")), QStringLiteral("250.50"));
    // Whole discounts come back without decimals ("10", not "10.00"), unlike the credit limit.
    QCOMPARE(row.value(QStringLiteral("Desconto1")), QStringLiteral("10"));
    QCOMPARE(row.value(QStringLiteral("Desconto2")), QStringLiteral("0"));
    QCOMPARE(row.value(QStringLiteral("Privado")), QStringLiteral("0"));
    QCOMPARE(row.value(QStringLiteral("Inscricao_Municipal")), QStringLiteral("IM/0043"));
    // Fields absent from the update must equal what Create stored, which shows that Update does
    // not blank them.
    for (const char *kept : {"Nome", "Inscricao_Estadual", "Fax", "Codigo_Iva_Empresa", "Vendedor", "Zona",
                             "Nome_Contacto", "Tipo_Entidade", "Activo"}) {
        // Each kept name is a key of fullRecord, so the iterator is never cend().
        const auto sent = std::find_if(record.cbegin(), record.cend(),
                                       [&](const auto &field) { return field.first == QLatin1String(kept); });
        QCOMPARE(row.value(QLatin1String(kept)), sent->second);
    }

    // The first discount is the customer's own: its sales take it (cola, 1.80 retail).
    const QList<RowMap> product = answer::rows(m_bo->mob(m_session, m_bo->nextComId(),
                                                         QStringLiteral("POS.ReadProduct"), QStringLiteral("2.0"),
                                                         QStringLiteral("COLA"), {{QStringLiteral("Entity"), code}})
                                                   .body);
    // The retail price 1.80 with Desconto1 = 10 gives 1.80 × 0.90 = 1.62, and Desconto2 is 0 after
    // the update.
    QCOMPARE(product.value(0).value(QStringLiteral("Preco_Venda")), QStringLiteral("1.62"));

    // Switched off, it leaves the search but is still read, to be switched on again.
    reply = sx(QStringLiteral("Entity.Update"), code, ficha({{"Activo", "0"}}));
    QCOMPARE(reply.status, 200);
    // While inactive, the entity is missing even when searched by its bare tax number.
    QVERIFY(sxRows(QStringLiteral("Entity.Query"), QStringLiteral("516200020")).isEmpty());
    QCOMPARE(sxRows(QStringLiteral("Entity.Read"), code).value(0).value(QStringLiteral("Activo")),
             QStringLiteral("0"));
    reply = sx(QStringLiteral("Entity.Update"), code, ficha({{"Activo", "1"}}));
    QCOMPARE(reply.status, 200);
    // Switching it back on brings exactly one match again.
    QCOMPARE(sxRows(QStringLiteral("Entity.Query"), QStringLiteral("516200020")).size(), 1);
}

void TestBackofficeEntityRecord::valuesTheRecordCannotTake_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("status");
    // clang-format off
    QTest::newRow("discount over 100") << "Desconto1" << "100.01" << "desconto_invalido";
    // Three decimals are refused, while fullRecord's "2.5" is accepted.
    QTest::newRow("discount with three decimals") << "Desconto2" << "2.555" << "desconto_invalido";
    QTest::newRow("negative discount") << "Desconto1" << "-5" << "desconto_invalido";
    QTest::newRow("discount in words") << "Desconto2" << "cinco" << "desconto_invalido";
    QTest::newRow("negative credit limit") << "Limite_Credito" << "-1" << "limite_credito_invalido";
    // Point grouping with a comma decimal is refused, whereas the plain comma decimal "250,5" is
    // accepted by Update.
    QTest::newRow("grouped credit limit") << "Limite_Credito" << "1.500,00" << "limite_credito_invalido";
    // Flags take only their two values, "0" and "1", which the other tests send.
    QTest::newRow("active flag out of its two values") << "Activo" << "2" << "indicador_invalido";
    QTest::newRow("blank private flag") << "Privado" << "" << "indicador_invalido";
    QTest::newRow("unknown VAT code") << "Codigo_Iva_Empresa" << "XYZ" << "codigo_iva_desconhecido";
    // Thirty-one characters are refused for this field.
    QTest::newRow("overlong state registration") << "Inscricao_Estadual" << QString(31, QLatin1Char('9'))
                                                  << "campo_demasiado_longo";
    // clang-format on
}

void TestBackofficeEntityRecord::valuesTheRecordCannotTake()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, status);
    // Counts the rows before the attempt, so that a partial insert would show up as a changed
    // count.
    const int before = count("entity");
    const HttpReply reply =
        sx(QStringLiteral("Entity.Create"), QString(), ficha({{"Nome", "Recusado"}, {field, value}}));
    // A refusal is an HTTP 500 whose Status element names the rule that was broken.
    QCOMPARE(reply.status, 500);
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), status);
    QCOMPARE(count("entity"), before);
    // A change of a seeded customer is held to the same rules, and leaves it as it was.
    const RowMap seeded = sxRows(QStringLiteral("Entity.Read"), QStringLiteral("3")).value(0);
    // The Update reply's Status must carry the same code as Create's for the same value.
    QCOMPARE(answer::first(sx(QStringLiteral("Entity.Update"), QStringLiteral("3"), ficha({{field, value}})).body,
                           QStringLiteral("Status")),
             status);
    // The full row must compare equal, so a refused update changes no field at all.
    QCOMPARE(sxRows(QStringLiteral("Entity.Read"), QStringLiteral("3")).value(0), seeded);
}

void TestBackofficeEntityRecord::takenTaxNumberIsRefusedAsAFault()
{
    // The first holder of the number, with the digits written plainly.
    const QString first = create({{"Nome", "Primeiro"}, {"Contribuinte", "246813571"}, {"Pais", "PT"}});
    QVERIFY(!first.isEmpty());
    const int before = count("entity");
    // The same number in another spelling, with the whole record around it.
    Fields again = fullRecord(QStringLiteral("PT 246-813-571"));
    const HttpReply reply = sx(QStringLiteral("Entity.Create"), QString(), ficha(withEnglishNames(again)));
    // HTTP 500 alone is not enough; the body must also hold a SOAP fault element.
    QCOMPARE(reply.status, 500);
    // The client takes an answer as failed when it holds a fault element.
    QVERIFY(QString::fromUtf8(reply.body).toLower().contains(QLatin1String("<soap:fault")));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("contribuinte_duplicado"));
    // The refused create must leave the row count as it was after the first create.
    QCOMPARE(count("entity"), before);

    // Not taken: the final consumer's number, a supplier's number for a customer, and the number of a
    // customer that was switched off.
    for (int i = 0; i < 2; ++i)
        QVERIFY(!create({{"Nome", "Balcão"}, {"Contribuinte", "999999990"}}).isEmpty());
    QVERIFY(!create({{"Nome", "Também fornecedor"}, {"Contribuinte", "506987655"}}).isEmpty());
    // Deactivating the first holder releases its number for a new entity.
    QCOMPARE(sx(QStringLiteral("Entity.Update"), first, ficha({{"Activo", "0"}})).status, 200);
    const QString second = create({{"Nome", "Segundo"}, {"Contribuinte", "246813571"}});
    QVERIFY(!second.isEmpty());
    // …which cannot then be switched on again while the number is the other one's.
    const HttpReply back = sx(QStringLiteral("Entity.Update"), first, ficha({{"Activo", "1"}}));
    QCOMPARE(answer::first(back.body, QStringLiteral("Status")), QStringLiteral("contribuinte_duplicado"));
}

void TestBackofficeEntityRecord::mapsTabKeepsItsOwnRecords()
{
    // Customer 2 has two addresses of its own.
    const QString entity = QStringLiteral("2");
    // The raw body is kept and compared byte for byte later, so no map operation may alter the
    // addresses answer.
    const QByteArray addressesBefore = sx(QStringLiteral("Entity.Address.Query"), entity).body;

    // Codes start at 1 for this entity, which assumes that customer 2 has no map records yet.
    HttpReply reply = sx(QStringLiteral("Criar_Maps"), entity, ficha({{"Entidade", entity}, {"Morada", kHostileName}}));
    QVERIFY2(reply.status == 200, reply.body.constData());
    QCOMPARE(answer::rows(reply.body).value(0).value(QStringLiteral("Codigo_Maps")), QStringLiteral("1"));
    // The query is left empty: the Entidade in the record alone is enough to attach the second
    // record to customer 2.
    reply = sx(QStringLiteral("Criar_Maps"), QString(),
               ficha({{"Entidade", entity}, {"Morada", "Largo do Toural, Guimarães"}}));
    QCOMPARE(answer::rows(reply.body).value(0).value(QStringLiteral("Codigo_Maps")), QStringLiteral("2"));

    // Rows come back in creation order here, because rows[0] is the first record created, the one
    // carrying kHostileName.
    QList<RowMap> rows = sxRows(QStringLiteral("Ver_Maps"), entity);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].value(QStringLiteral("Morada")), kHostileName);
    QCOMPARE(rows[0].value(QStringLiteral("Entidade")), entity);
    QVERIFY(rows[0].contains(QStringLiteral("X")) && rows[0].contains(QStringLiteral("Y")));
    // No coordinates were sent, so X and Y must be present but empty, not omitted.
    QVERIFY(rows[0].value(QStringLiteral("X")).isEmpty() && rows[0].value(QStringLiteral("Y")).isEmpty());
    // The addresses tab answers as it did; another entity has no map records.
    QCOMPARE(sx(QStringLiteral("Entity.Address.Query"), entity).body, addressesBefore);
    QVERIFY(sxRows(QStringLiteral("Ver_Maps"), QStringLiteral("4")).isEmpty());

    // A change names the record by the code its row carries, as the dialog sends the row back.
    RowMap changed = rows[1];
    changed[QStringLiteral("Morada")] = QStringLiteral("Largo da Oliveira, Guimarães");
    Fields sent;
    // Only non-empty values are copied, which drops the empty X and Y but keeps Codigo_Maps and
    // Entidade from the row.
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        if (!it.value().isEmpty())
            sent.append({it.key(), it.value()});
    reply = sx(QStringLiteral("Alterar_Maps"), entity, ficha(sent));
    QVERIFY2(reply.status == 200, reply.body.constData());
    // Deletes the first record by its code, leaving only the changed second one.
    reply = sx(QStringLiteral("Eliminar_Maps"), entity, ficha({{"Entidade", entity}, {"Codigo_Maps", "1"}}));
    QVERIFY2(reply.status == 200, reply.body.constData());

    rows = sxRows(QStringLiteral("Ver_Maps"), entity);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(QStringLiteral("Codigo_Maps")), QStringLiteral("2"));
    QCOMPARE(rows[0].value(QStringLiteral("Morada")), QStringLiteral("Largo da Oliveira, Guimarães"));
    // After change and delete, the addresses answer must still be byte-identical to the snapshot.
    QCOMPARE(sx(QStringLiteral("Entity.Address.Query"), entity).body, addressesBefore);
}

void TestBackofficeEntityRecord::mapsFaults_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("status");
    // Builds each data row, turning the field list into the ficha payload the action receives as
    // raw.
    const auto row = [](const char *name, const char *action, const char *query, const Fields &values,
                        const char *status) {
        QTest::newRow(name) << QString::fromLatin1(action) << QString::fromLatin1(query) << ficha(values)
                            << QString::fromLatin1(status);
    };
    // The fixture: entity 5 holds map record 1.
    row("unknown code on change", "Alterar_Maps", "5", {{"Codigo_Maps", "99"}, {"Morada", "R"}}, "mapa_inexistente");
    row("unknown code on delete", "Eliminar_Maps", "5", {{"Codigo_Maps", "2"}}, "mapa_inexistente");
    // A code that is not a number gets the same status as an unknown one.
    row("code that is no number", "Eliminar_Maps", "5", {{"Codigo_Maps", "um"}}, "mapa_inexistente");
    row("no code", "Eliminar_Maps", "5", {{"Morada", "Rua do Mapa"}}, "mapa_inexistente");
    // Code 1 exists for entity 5 only, so entity 4 cannot reach it: codes are scoped to their
    // entity.
    row("another entity's record", "Eliminar_Maps", "4", {{"Codigo_Maps", "1"}}, "mapa_inexistente");
    row("without an address", "Criar_Maps", "5", {{"Entidade", "5"}}, "morada_obrigatoria");
    // An address made only of a space counts as missing.
    row("emptied address", "Alterar_Maps", "5", {{"Codigo_Maps", "1"}, {"Morada", " "}}, "morada_obrigatoria");
    row("unknown entity", "Criar_Maps", "999", {{"Morada", "R"}}, "entidade_inexistente");
    // The query names entity 5 while the record names 4, and that mismatch is refused.
    row("record of another entity", "Criar_Maps", "5", {{"Entidade", "4"}, {"Morada", "R"}}, "entidade_divergente");
    // Y is the latitude, and 91 lies beyond its range.
    row("latitude out of range", "Criar_Maps", "5", {{"Morada", "R"}, {"Y", "91"}}, "coordenadas_invalidas");
}

void TestBackofficeEntityRecord::mapsFaults()
{
    QFETCH(QString, action);
    QFETCH(QString, query);
    QFETCH(QString, record);
    QFETCH(QString, status);
    // Makes sure entity 5 holds its one map record. It is created on the first data row only;
    // later rows reuse it, since every fault must leave it untouched.
    if (sxRows(QStringLiteral("Ver_Maps"), QStringLiteral("5")).isEmpty())
        QCOMPARE(sx(QStringLiteral("Criar_Maps"), QStringLiteral("5"), ficha({{"Morada", "Rua do Mapa"}})).status, 200);
    const QList<RowMap> before = sxRows(QStringLiteral("Ver_Maps"), QStringLiteral("5"));
    QCOMPARE(before.size(), 1);
    // Counts across all map records, so an insert under any entity would be caught.
    const int records = count("entity_map");

    const HttpReply reply = sx(action, query, record);
    QCOMPARE(reply.status, 500);
    // Besides HTTP 500, the body must parse as a fault before its Status is read.
    QVERIFY(answer::isFault(reply.body));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), status);
    QCOMPARE(count("entity_map"), records);
    // The listing must equal the one taken before, which proves no field of the record changed.
    QCOMPARE(sxRows(QStringLiteral("Ver_Maps"), QStringLiteral("5")), before);
}

// Runs the case without a GUI application object, since it only needs the event loop and the
// network.
QTEST_GUILESS_MAIN(TestBackofficeEntityRecord)
#include "tst_backoffice_entity_record.moc"
