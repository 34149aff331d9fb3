// Entities end to end against the reference back office: create a customer through the entity
// editor's action, find it by tax number, read its record, change it, and a refused tax number;
// the editor's tabs (a contact and an address added, changed and deleted through
// PosSxEntityService.execute and read back with readLookup) and its lookups.
#include "backoffice_process.h"
#include "platform/secure_storage.h"
#include "sign_in_probe.h"
#include "soap/classic_pos_repository.h"
#include "soap/entity_search_response.h"
#include "soap/pos_error.h"
#include "soap/pos_service.h"
#include "soap/pos_sx_entity_service.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

using namespace pos;

// Test object whose private slots QTest runs in declaration order against one back office, started
// once in initTestCase. Every case reuses m_session, so the sign-in there has to succeed before
// any other slot can reach the server.
class TestE2eEntities : public QObject
{
    Q_OBJECT

    BackofficeProcess m_backoffice;
    // Session of the cashier user. initTestCase fills it and checks its validity once, and every
    // service call below passes it unchanged.
    GlobalData m_session;

    // The rows of an SX answer; none for an absent one.
    static PosSoapRows sxRows(const std::optional<QString> &answer)
    {
        return answer ? ClassicPosRepository::rows(*answer) : PosSoapRows{};
    }

    // Scans the rows in answer order and returns the first whose column equals value. With no
    // match it returns a default row, and the delete checks use isEmpty on that row as their
    // not-found signal.
    static PosSoapRow rowWith(const PosSoapRows &rows, QStringView column, const QString &value)
    {
        for (const PosSoapRow &row : rows) {
            if (row.value(column) == value) {
                return row;
            }
        }
        return {};
    }

    // A loaded row sent back as it is (the tab dialog's delete).
    static PosSxEntityService::Values asValues(const PosSoapRow &row)
    {
        // Copies each column's name and text in the row's own order. The delete action therefore
        // receives exactly the fields the lookup returned, including the code and the read-only
        // ones.
        PosSxEntityService::Values values;
        for (const PosSoapRow::Column &column : row.columns()) {
            values.append({column.name, column.text});
        }
        return values;
    }

    // Returns the wanted child's text from the first element whose column child equals value. It
    // returns an empty string when none matches, and the refused-tax-number case compares against
    // that empty string to show nothing was stored.
    static QString find(const QList<PosSoapElement> &rows, const QString &column, const QString &value,
                        const QString &wanted)
    {
        for (const PosSoapElement &row : rows) {
            if (row.childText(column) == value) {
                return row.childText(wanted);
            }
        }
        return {};
    }

private Q_SLOTS:
    // Settings are wiped and secure storage becomes an in-memory one before the back office
    // starts, so nothing stored by an earlier run takes part. If the process fails to start, its
    // output is the failure message. Signing in comes last because it needs the started and
    // configured back office.
    void initTestCase()
    {
        QSettings().clear();
        SecureStorage::setInstance(std::make_shared<MemorySecureStorage>());
        QVERIFY2(m_backoffice.start(), qPrintable(m_backoffice.output()));
        m_backoffice.configureClient();
        m_session = test::signIn(QStringLiteral("caixa"), QStringLiteral("caixa-demo")).session;
        QVERIFY(m_session.isValid());
    }

    void createFindReadUpdate()
    {
        // The create path passes true and no code, and the update below passes false with the
        // Entidade code of the same record. The create answer must hold exactly one row, and the
        // server-assigned code is read from that row's Entidade column.
        const auto created = QCoro::waitFor(PosSxEntityService::saveEntityValues(
            true, m_session,
            {{"Nome", "Café & Companhia"}, {"Contribuinte", "234567899"}, {"Pais", "PT"},
             {"Email", "compras@cafe.example.pt"}, {"Localidade", "Porto"}}));
        // value_or turns an absent answer into empty text, so a failed call still reaches the
        // row-count comparison instead of dereferencing an empty optional.
        const PosSoapRows rows = ClassicPosRepository::rows(created.value_or(QString()));
        QCOMPARE(rows.size(), 1);
        const QString code = rows.first().value(u"Entidade");
        QVERIFY(!code.isEmpty());

        // The search is by tax number, but the match is picked by the new code because the search
        // may return other entities. The name must come back exactly as sent, ampersand and
        // accented letter included.
        const auto found = QCoro::waitFor(PosService::searchEntities(m_session, QStringLiteral("234567899")));
        const QList<PosSoapElement> matches = entitySearchRows(found.value_or(QString()));
        QCOMPARE(find(matches, QStringLiteral("Entidade"), code, QStringLiteral("Nome")),
                 QStringLiteral("Café & Companhia"));

        // The detail answer is parsed with entitySearchRows and find, the same as the search
        // answer, and it must carry the e-mail given at creation.
        const auto detail = QCoro::waitFor(PosService::readEntityDetail(m_session, code));
        const QList<PosSoapElement> record = entitySearchRows(detail.value_or(QString()));
        QCOMPARE(find(record, QStringLiteral("Entidade"), code, QStringLiteral("Email")),
                 QStringLiteral("compras@cafe.example.pt"));

        // The update sends only the code, a new name and the unchanged tax number. requireNoFault
        // throws PosError on a fault answer, which fails the test. The detail is then read again
        // to confirm the stored name changed.
        const auto updated = QCoro::waitFor(PosSxEntityService::saveEntityValues(
            false, m_session, {{"Entidade", code}, {"Nome", "Café Novo"}, {"Contribuinte", "234567899"}}));
        ClassicPosRepository::requireNoFault(updated);
        const auto again = QCoro::waitFor(PosService::readEntityDetail(m_session, code));
        QCOMPARE(find(entitySearchRows(again.value_or(QString())), QStringLiteral("Entidade"), code,
                      QStringLiteral("Nome")),
                 QStringLiteral("Café Novo"));
    }

    // This tax number differs from the accepted one only in its last digit. The server must still
    // answer (has_value), and the answer must be a fault. A search by the name must then give no
    // entity code, showing nothing was stored.
    void invalidTaxNumberIsRefused()
    {
        const auto answer = QCoro::waitFor(PosSxEntityService::saveEntityValues(
            true, m_session, {{"Nome", "Errado"}, {"Contribuinte", "234567898"}, {"Pais", "PT"}}));
        QVERIFY(answer.has_value());
        QVERIFY_THROWS_EXCEPTION(PosError, ClassicPosRepository::requireNoFault(answer));
        const auto found = QCoro::waitFor(PosService::searchEntities(m_session, QStringLiteral("Errado")));
        QCOMPARE(find(entitySearchRows(found.value_or(QString())), QStringLiteral("Nome"), QStringLiteral("Errado"),
                      QStringLiteral("Entidade")),
                 QString());
    }

    void contactAddedChangedAndDeleted()
    {
        // The same entity code goes both as the call's query argument and as the Entidade value,
        // as the dialog sends it.
        const QString entity = QStringLiteral("4");
        // "Salvar" of a new contact: the dialog's fields, the read-only ones empty.
        const auto created = QCoro::waitFor(PosSxEntityService::execute(
            QStringLiteral("Soap_Sx.Criar_Contacto"), m_session, entity,
            {{"Entidade", entity},
             {"Nome", "Helena Marques & Filha"},
             {"Observacoes", "Encomendas de grupo"},
             {"Sistema", ""},
             {"Data", ""}}));
        // The server assigns the contact code, which is read from the Contacto column of the first
        // answer row. An empty code fails the test before anything else is checked.
        ClassicPosRepository::requireNoFault(created);
        const QString contact = sxRows(created).value(0).value(u"Contacto");
        QVERIFY(!contact.isEmpty());

        // The contacts tab reads them with Ver_Contactos (sent as Entity.Contact.Query).
        const auto listed =
            QCoro::waitFor(PosSxEntityService::readLookup(QStringLiteral("Soap_Sx.Ver_Contactos"), m_session, entity));
        // The contact is matched by its code, not its position. The empty Sistema that was sent
        // comes back as 0, and the empty Data comes back filled, so those read-only fields are
        // checked apart from the sent text.
        PosSoapRow row = rowWith(sxRows(listed), u"Contacto", contact);
        QCOMPARE(row.value(u"Nome"), QStringLiteral("Helena Marques & Filha"));
        QCOMPARE(row.value(u"Observacoes"), QStringLiteral("Encomendas de grupo"));
        QCOMPARE(row.value(u"Sistema"), QStringLiteral("0"));
        QVERIFY(!row.value(u"Data").isEmpty());

        // The change sends the read-only Sistema and Data exactly as they were read back, along
        // with the new name and note. The list is then read again, and the row with the same code
        // must show the new text.
        const auto changed = QCoro::waitFor(PosSxEntityService::execute(
            QStringLiteral("Soap_Sx.Alterar_Contacto"), m_session, entity,
            {{"Entidade", entity},
             {"Contacto", contact},
             {"Nome", "Helena Marques"},
             {"Observacoes", "Só ao fim de semana"},
             {"Sistema", row.value(u"Sistema")},
             {"Data", row.value(u"Data")}}));
        ClassicPosRepository::requireNoFault(changed);
        row = rowWith(sxRows(QCoro::waitFor(PosSxEntityService::readLookup(QStringLiteral("Soap_Sx.Ver_Contactos"),
                                                                            m_session, entity))),
                      u"Contacto", contact);
        QCOMPARE(row.value(u"Nome"), QStringLiteral("Helena Marques"));
        QCOMPARE(row.value(u"Observacoes"), QStringLiteral("Só ao fim de semana"));

        // The delete sends the whole reloaded row back unchanged through asValues. Afterwards, no
        // row in the contact list may carry that code.
        const auto deleted = QCoro::waitFor(
            PosSxEntityService::execute(QStringLiteral("Soap_Sx.Eliminar_Contacto"), m_session, entity, asValues(row)));
        ClassicPosRepository::requireNoFault(deleted);
        const PosSoapRows left = sxRows(QCoro::waitFor(
            PosSxEntityService::readLookup(QStringLiteral("Soap_Sx.Ver_Contactos"), m_session, entity)));
        QVERIFY(rowWith(left, u"Contacto", contact).isEmpty());
    }

    void addressAddedAndDeleted()
    {
        // Address tab case on another entity. It creates one address, checks it in two tabs and
        // deletes it.
        const QString entity = QStringLiteral("3");
        const auto created = QCoro::waitFor(PosSxEntityService::execute(
            QStringLiteral("Soap_Sx.Criar_Morada"), m_session, entity,
            {{"Entidade", entity},
             {"Morada", "Avenida da Liberdade"},
             {"Numero", "44"},
             {"Localidade", "Braga"},
             {"Pais", "PT"},
             {"Estado", "03"},
             {"Municipio", "0303"},
             {"Codigo_Postal", "4710-249"},
             {"Descricao_Postal", "Braga"},
             {"Vendedor", "joana@tascadorio.example.pt"}}));
        ClassicPosRepository::requireNoFault(created);
        // The server assigns the address code and returns it in Codigo_Morada. Pais_Descricao and
        // the coordinate columns are not among the sent fields.
        const QString code = sxRows(created).value(0).value(u"Codigo_Morada");
        QVERIFY(!code.isEmpty());

        // The addresses tab (Ver_Moradas) and the maps tab (Ver_Maps) read the same records.
        for (const QString &tab : {QStringLiteral("Soap_Sx.Ver_Moradas"), QStringLiteral("Soap_Sx.Ver_Maps")}) {
            // Both tabs must return the new address by its code with the server-filled country
            // description. X and Y are checked for presence only, since no coordinates were sent.
            const PosSoapRow row = rowWith(
                sxRows(QCoro::waitFor(PosSxEntityService::readLookup(tab, m_session, entity))), u"Codigo_Morada", code);
            QCOMPARE(row.value(u"Morada"), QStringLiteral("Avenida da Liberdade"));
            QCOMPARE(row.value(u"Pais_Descricao"), QStringLiteral("Portugal"));
            QCOMPARE(row.value(u"Municipio"), QStringLiteral("0303"));
            QVERIFY(row.contains(u"X") && row.contains(u"Y"));
        }

        // The row is read again from Ver_Moradas rather than reused from the loop, so the delete
        // sends that tab's exact columns.
        const PosSoapRow loaded = rowWith(sxRows(QCoro::waitFor(PosSxEntityService::readLookup(
                                              QStringLiteral("Soap_Sx.Ver_Moradas"), m_session, entity))),
                                          u"Codigo_Morada", code);
        ClassicPosRepository::requireNoFault(QCoro::waitFor(PosSxEntityService::execute(
            QStringLiteral("Soap_Sx.Eliminar_Morada"), m_session, entity, asValues(loaded))));
        // After Eliminar_Morada, no Ver_Moradas row may carry the address code.
        QVERIFY(rowWith(sxRows(QCoro::waitFor(PosSxEntityService::readLookup(QStringLiteral("Soap_Sx.Ver_Moradas"),
                                                                              m_session, entity))),
                        u"Codigo_Morada", code)
                    .isEmpty());
    }

    // For entity 999, a create on its contacts tab must come back as an answer that requireNoFault
    // turns into PosError. Reading its addresses must still answer, with text containing
    // entidade_inexistente.
    void tabActionsForAnUnknownEntityAreRefused()
    {
        const auto answer = QCoro::waitFor(PosSxEntityService::execute(
            QStringLiteral("Soap_Sx.Criar_Contacto"), m_session, QStringLiteral("999"), {{"Nome", "Ninguém"}}));
        QVERIFY(answer.has_value());
        QVERIFY_THROWS_EXCEPTION(PosError, ClassicPosRepository::requireNoFault(answer));
        const auto listed = QCoro::waitFor(
            PosSxEntityService::readLookup(QStringLiteral("Soap_Sx.Ver_Moradas"), m_session, QStringLiteral("999")));
        QVERIFY(listed.has_value());
        QVERIFY(listed->contains(QStringLiteral("entidade_inexistente")));
    }

    // Each row gives a lookup action and the query it is sent with: empty for plain lists, a brand
    // code, a number or a country. It also gives the column holding codes, one code from the
    // reference data and the Descricao that code must carry. The last two rows show readLookup
    // taking actions outside the Soap_Sx prefix.
    void editorLookups_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("codeColumn");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        // clang-format off
        QTest::newRow("payment terms") << "Soap_Sx.Ver_Prazos_Pagamento" << "" << "Prazo_Pagamento" << "30D" << "30 dias";
        QTest::newRow("price types") << "Soap_Sx.Ver_Tipos_Preco" << "" << "Tipo_Preco" << "2" << "Revenda";
        QTest::newRow("contact types") << "Soap_Sx.Ver_Tipos_Contacto" << "" << "Tipo_Contacto" << "FIN" << "Contabilidade e pagamentos";
        QTest::newRow("brands") << "Soap_Sx.Ver_Marcas" << "" << "Marca" << "JORDAO" << "Jordão Cooling Systems";
        QTest::newRow("models of a brand") << "Soap_Sx.Ver_Modelos" << "DELTA" << "Modelo" << "QOOL" << "Delta Q Qool Evolution";
        QTest::newRow("free variables") << "Soap_Sx.Ver_Variaveis_Disponiveis" << "3" << "Variavel" << "LUGARES" << "Número de lugares";
        QTest::newRow("sellers") << "Soap_Sx.Ver_Vendedores" << "" << "Utilizador" << "rui@tascadorio.example.pt" << "Rui Matos";
        QTest::newRow("warehouses") << "Lookup.Warehouse" << "" << "Codigo" << "2" << "Bar";
        QTest::newRow("states through the program name") << "ReadState" << "PT" << "Estado" << "13" << "Porto";
        // clang-format on
    }

    // The row is found by code rather than position, so the order of the answer does not matter.
    // An absent row fails the comparison with the label.
    void editorLookups()
    {
        QFETCH(QString, action);
        QFETCH(QString, query);
        QFETCH(QString, codeColumn);
        QFETCH(QString, code);
        QFETCH(QString, label);
        const auto answer = QCoro::waitFor(PosSxEntityService::readLookup(action, m_session, query));
        const PosSoapRow row = rowWith(sxRows(answer), codeColumn, code);
        QCOMPARE(row.value(u"Descricao"), label);
    }
};

// A core application is enough, since no case here shows anything. Organisation and application
// names are set before qExec so that QSettings() in initTestCase works on the application's own
// store.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
    QCoreApplication::setApplicationName(QStringLiteral("quenda"));
    TestE2eEntities test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_e2e_entities.moc"
