// The entity editor's rules with scripted lookups and actions: initial values and their alternatives,
// the values sent with their aliases, the postal-code split, the VIES observation, validation, the
// country → state → city cascade, and the tab rows' dialog (fields, the system row that cannot be
// deleted, the action names and the reload after a change).
#include "entities/entity_form_state.h"
#include "locale/pos_locale_controller.h"
#include "soap/pos_error.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace pos;

namespace {

// Records what the form calls and what it gets back. Lookups and actions are kept as joined text
// for plain string comparisons, and lookup answers are scripted per action name. Setting fail
// makes every action throw.
struct Calls
{
    QStringList lookups;  // action|query
    QStringList executed; // action|query|key=value;...
    QHash<QString, QList<EntityRowMap>> answers; // by action
    bool fail = false;
};

// Installs two coroutines as the form's lookup and action calls. Both capture calls by reference,
// so calls must outlive the form, which holds because both are locals of the same case. An
// unscripted lookup returns an empty list. Actions record their values in QVariantMap key order
// and return no rows.
void script(EntityFormState &form, Calls &calls)
{
    form.setCalls(
        [&calls](QString action, QString query) -> QCoro::Task<QList<EntityRowMap>> {
            calls.lookups << action + u'|' + query;
            co_return calls.answers.value(action);
        },
        [&calls](QString action, QString query, QVariantMap values) -> QCoro::Task<QList<EntityRowMap>> {
            QStringList pairs;
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                pairs << it.key() + u'=' + it.value().toString();
            }
            calls.executed << action + u'|' + query + u'|' + pairs.join(u';');
            if (calls.fail) {
                throw PosError(QStringLiteral("Soap_Sx sem resposta."));
            }
            co_return QList<EntityRowMap>();
        });
}

// Returns the first value sent under a name. For a missing name it returns the <absent> marker, so
// a missing name cannot pass as an empty value.
QString sent(const QList<QPair<QString, QString>> &values, const QString &key)
{
    for (const auto &[name, value] : values) {
        if (name == key) {
            return value;
        }
    }
    return QStringLiteral("<absent>");
}

} // namespace

class TestEntityForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QSettings().clear();
        // Nothing leaves the machine: the VIES service is a closed local port.
        QSettings().setValue(QString::fromLatin1(EntityTaxIdService::kViesEndpointKey), QStringLiteral("http://127.0.0.1:9/"));
        // The Portuguese locale makes messages such as "NIF inválido." and "Obrigatório" compare
        // as written.
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt_PT"));
    }

    // An empty own value falls to the alternative, but an empty alternative is taken as it is:
    // Codigo "" wins over Entity 9. With no keys at all Cor is Green, and Zone is no alternative
    // for Zona.
    void initialValues_data()
    {
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("own value") << QVariantMap{{"Nome", "Ana"}, {"Descricao", "B"}} << "Nome" << "Ana";
        QTest::newRow("empty own value: the alternative") << QVariantMap{{"Nome", ""}, {"Descricao", "B"}} << "Nome" << "B";
        QTest::newRow("second alternative") << QVariantMap{{"Name", "C"}} << "Nome" << "C";
        QTest::newRow("an empty alternative counts") << QVariantMap{{"Codigo", ""}, {"Entity", "9"}} << "Entidade" << "";
        QTest::newRow("code as the entity") << QVariantMap{{"Codigo", "120"}} << "Entidade" << "120";
        QTest::newRow("address") << QVariantMap{{"Morada", "Rua A"}} << "Morada1" << "Rua A";
        QTest::newRow("postal code CP") << QVariantMap{{"CP", "4000-001"}} << "Codigo_Postal" << "4000-001";
        QTest::newRow("e-mail") << QVariantMap{{"Email", "a@b.pt"}} << "E_Mail" << "a@b.pt";
        QTest::newRow("colour default") << QVariantMap{} << "Cor" << "Green";
        QTest::newRow("no alternative") << QVariantMap{{"Zone", "N"}} << "Zona" << "";
    }
    // initialValue is static, so no form or scripted calls are needed.
    void initialValues()
    {
        QFETCH(QVariantMap, row);
        QFETCH(QString, key);
        QTEST(EntityFormState::initialValue(row, key), "value");
    }

    // An existing entity with Codigo 120: its code shown, the final consumer's number for a Portuguese
    // one without a tax number, its type kept, and every field sent with its aliases.
    void existingEntity()
    {
        EntityFormState form;
        Calls calls;
        script(form, calls);
        // Opened with false, as an existing record. Activo 0 clears active, and Privado "sim" sets
        // privateEntity.
        QCoro::waitFor(form.openTask({{"Codigo", "120"}, {"Nome", "Rui"}, {"Pais", "PT"}, {"Tipo_Entidade", "S"},
                                      {"Activo", "0"}, {"Privado", "sim"}, {"Morada", "Rua B"}, {"Observacoes", "x"}},
                                     false));
        QCOMPARE(form.field("Entidade"), QStringLiteral("120"));
        QCOMPARE(form.field("Contribuinte"), QStringLiteral("999999990"));
        // With the tax number filled from the country, the helper shows the entity's name.
        QCOMPARE(form.taxIdHelper(), QStringLiteral("Rui"));
        QCOMPARE(form.type(), QStringLiteral("S"));
        QVERIFY(!form.active());
        QVERIFY(form.privateEntity());
        // Each name must be sent once. The first 32 must be fieldKeys in order, and aliases
        // follow, so Codigo and Entity both carry 120 and "sim" is sent as 1.
        const auto values = form.values();
        QStringList names;
        for (const auto &entry : values) {
            QVERIFY2(!names.contains(entry.first), qPrintable(entry.first)); // each element once
            names << entry.first;
        }
        QCOMPARE(names.mid(0, 32), EntityFormState::fieldKeys());
        QCOMPARE(sent(values, "Codigo"), QStringLiteral("120"));
        QCOMPARE(sent(values, "Entity"), QStringLiteral("120"));
        QCOMPARE(sent(values, "Address"), QStringLiteral("Rua B"));
        QCOMPARE(sent(values, "Note"), QStringLiteral("x"));
        QCOMPARE(sent(values, "Type"), QStringLiteral("S"));
        QCOMPARE(sent(values, "Tipo_Entidade"), QStringLiteral("S"));
        QCOMPARE(sent(values, "Activo"), QStringLiteral("0"));
        QCOMPARE(sent(values, "Privado"), QStringLiteral("1"));
    }

    void newEntityIsACustomer()
    {
        EntityFormState form;
        Calls calls;
        script(form, calls);
        calls.answers.insert("Soap_Sx.Ver_Tipos_Entidade", {{{"Tipo_Entidade", "S"}, {"Descricao", "Fornecedor"}}});
        // Opening as new (true) turns the row's type S into C and Activo into 1. No tax number is
        // filled, even for PT, unlike the existing entity above.
        QCoro::waitFor(form.openTask({{"Tipo_Entidade", "S"}, {"Pais", "PT"}}, true));
        QCOMPARE(form.field("Contribuinte"), QString());
        QCOMPARE(sent(form.values(), "Type"), QStringLiteral("C"));
        QCOMPARE(sent(form.values(), "Tipo_Entidade"), QStringLiteral("C"));
        QCOMPARE(sent(form.values(), "Activo"), QStringLiteral("1"));
    }

    void postalCodeSplit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("description");
        // Digits are counted across the whole text. "1000001 Lisboa 2" has only eight, so it stays
        // whole. In "4000-001 123 4" the eleventh digit is the last 4, so "4000-001 123" stays and
        // "4" goes before the description, with the blank between them dropped.
        QTest::newRow("eight digits: unchanged") << "1000001 Lisboa 2" << "1000001 Lisboa 2" << "Porto";
        QTest::newRow("eleventh digit") << "12345678901 Rua" << "1234567890" << "1 Rua Porto";
        QTest::newRow("blanks before it dropped") << "4000-001 123 4" << "4000-001 123" << "4 Porto";
    }
    // Each row opens a new form whose postal description is Porto, so the moved text shows as a
    // prefix of it.
    void postalCodeSplit()
    {
        QFETCH(QString, typed);
        EntityFormState form;
        Calls calls;
        script(form, calls);
        QCoro::waitFor(form.openTask({{"Descricao_Postal", "Porto"}}, true));
        form.setField(QStringLiteral("Codigo_Postal"), typed);
        QTEST(form.field("Codigo_Postal"), "code");
        QTEST(form.field("Descricao_Postal"), "description");
    }

    // A new entity: changing the tax number or the country drops the VIES line; an invalid number stops
    // the save before anything is sent; a blank required field too.
    void taxNumberAndValidation()
    {
        EntityFormState form;
        Calls calls;
        script(form, calls);
        QCoro::waitFor(form.openTask({{"Pais", "PT"}}, true));
        form.setField(QStringLiteral("Observacoes"),
                      QStringLiteral("Cliente antigo\n  IVA intracomunitário (VIES): PT501964843\nPaga a 30 dias"));
        // Setting Contribuinte removes the VIES line, leading blanks included, from the
        // observations. The save with 501964844 then returns false and only sets taxIdError.
        form.setField(QStringLiteral("Contribuinte"), QStringLiteral("501964844"));
        QCOMPARE(form.field("Observacoes"), QStringLiteral("Cliente antigo\nPaga a 30 dias"));
        QSignalSpy failed(&form, &EntityFormState::failed);
        QVERIFY(!QCoro::waitFor(form.saveTask()));
        QCOMPARE(form.taxIdError(), QStringLiteral("NIF inválido."));

        form.setField(QStringLiteral("Contribuinte"), QStringLiteral("501964843"));
        QVERIFY(form.taxIdError().isEmpty());
        QVERIFY(!QCoro::waitFor(form.saveTask()));
        // The failed spy, made before the first save, holds one entry after two saves: the tax
        // refusal did not emit failed, and the blank Nome did, with Obrigatório. Alias has no
        // problem, so it may stay blank.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.constFirst().constFirst().toString(), QStringLiteral("Obrigatório"));
        QCOMPARE(form.problem(QStringLiteral("Nome")), QStringLiteral("Obrigatório"));
        QCOMPARE(form.problem(QStringLiteral("Alias")), QString());

        // Choosing another country also drops the VIES line. Here that line is the whole text, so
        // the observations end up empty.
        form.setField(QStringLiteral("Observacoes"), QStringLiteral("IVA intracomunitário (VIES): PT501964843"));
        form.choose(QStringLiteral("Pais"), QStringLiteral("ES"));
        QCOMPARE(form.field("Observacoes"), QString());
    }

    // Lookups: rows without a code dropped, the current value added; the country loads the states and
    // the state the cities; choosing a country clears both.
    void lookupCascade()
    {
        EntityFormState form;
        Calls calls;
        script(form, calls);
        calls.answers.insert("Soap_Sx.Ver_Paises", {{{"Pais", "PT"}, {"Descricao", "Portugal"}},
                                                    {{"Descricao", "Sem código"}},
                                                    {{"Code", "ES"}}});
        calls.answers.insert("Soap_Sx.Ver_Estados", {{{"Estado", "13"}, {"Nome", "Porto"}}});
        calls.answers.insert("Soap_Sx.Ver_Municipios", {{{"Municipio", "1312"}, {"Descricao", "Porto"}}});
        calls.answers.insert("Soap_Sx.Ver_Prazos_Pagamento", {{{"Prazo_Pagamento", "30D"}}});
        QCoro::waitFor(form.openTask({{"Pais", "PT"}, {"Estado", "13"}, {"Municipio", "1308"}, {"Prazo_Pagamento", "90D"}},
                                     false));
        // The country row without a code is dropped, and the one with only Code takes the code as
        // its label. The current payment term 90D and city 1308 are missing from the answers, so
        // each is put first with its code as label.
        const QList<LookupValue> countries = form.lookup("countries");
        QCOMPARE(countries, (QList<LookupValue>{{"PT", "Portugal"}, {"ES", "ES"}}));
        QCOMPARE(form.lookup("paymentTerms"), (QList<LookupValue>{{"90D", "90D"}, {"30D", "30D"}}));
        QCOMPARE(form.lookup("cities"), (QList<LookupValue>{{"1308", "1308"}, {"1312", "Porto"}}));
        // States are asked with the country, and cities with the country and state joined by a
        // bar.
        QVERIFY(calls.lookups.contains("Soap_Sx.Ver_Estados|PT"));
        QVERIFY(calls.lookups.contains("Soap_Sx.Ver_Municipios|PT|13"));

        // choose clears Estado and Municipio at once. The ES states are loaded after that, hence
        // QTRY.
        form.choose(QStringLiteral("Pais"), QStringLiteral("ES"));
        QCOMPARE(form.field("Estado"), QString());
        QCOMPARE(form.field("Municipio"), QString());
        QTRY_VERIFY(calls.lookups.contains("Soap_Sx.Ver_Estados|ES"));
    }

    // The contacts tab: read once, a system contact can be changed but not deleted, a change is sent as
    // Alterar_Contacto with the entity code and read again; a failed action keeps the dialog open.
    void tabRows()
    {
        EntityFormState form;
        Calls calls;
        script(form, calls);
        calls.answers.insert("Soap_Sx.Ver_Contactos", {{{"Contacto", "1"}, {"Nome", "Sede"}, {"Sistema", "1"}},
                                                       {{"Codigo", "2"}, {"Nome_Contacto", "Ana"}, {"Nota", "manhãs"}}});
        QCoro::waitFor(form.openTask({{"Entidade", "7"}, {"Nome", "X"}}, false));
        // Leaving the tab and coming back must not read it again, so Ver_Contactos is asked once.
        QCoro::waitFor(form.selectTabTask(1));
        QCoro::waitFor(form.selectTabTask(0));
        QCoro::waitFor(form.selectTabTask(1));
        QCOMPARE(calls.lookups.filter("Ver_Contactos").size(), 1);
        QCOMPARE(form.tabColumns(), (QStringList{"Nome contacto", "Observações", "Data"}));
        QCOMPARE(form.tabCells().at(1).toStringList(), (QStringList{"Ana", "", ""}));

        // Row 0 has Sistema 1, so its dialog must not offer deleting, while row 1 must.
        QCoro::waitFor(form.openTabDialogTask(0));
        QVERIFY(!form.tabDialog().value("canDelete").toBool());
        QCoro::waitFor(form.openTabDialogTask(1));
        QVERIFY(form.tabDialog().value("canDelete").toBool());
        QStringList keys;
        // The dialog fields come from the row's alternatives and the form: Entidade 7 from the
        // form, Contacto from Codigo, Nome from Nome_Contacto and Observacoes from Nota. Sistema
        // and Data stay empty.
        for (const QVariant &field : form.tabDialog().value("fields").toList()) {
            keys << field.toMap().value("key").toString() + u'=' + field.toMap().value("value").toString();
        }
        QCOMPARE(keys, (QStringList{"Entidade=7", "Contacto=2", "Nome=Ana", "Observacoes=manhãs", "Sistema=", "Data="}));

        // The save sends Alterar_Contacto with the entity code as query, plus the given values and
        // Entidade in key order. Success closes the dialog and reads the tab once more.
        QVERIFY(QCoro::waitFor(form.saveTabDialogTask({{"Contacto", "2"}, {"Nome", "Ana Sousa"}})));
        QCOMPARE(calls.executed.constLast(), QStringLiteral("Soap_Sx.Alterar_Contacto|7|Contacto=2;Entidade=7;Nome=Ana Sousa"));
        QVERIFY(form.tabDialog().isEmpty());
        QCOMPARE(calls.lookups.filter("Ver_Contactos").size(), 2);

        // A new row has no code field; a failure is told and the dialog stays.
        QCoro::waitFor(form.openTabDialogTask(-1));
        QVERIFY(!form.tabDialog().value("editing").toBool());
        // With fail set, the action throws PosError. The save returns false, tabDialogFailed fires
        // once and the dialog stays open. The action sent was Criar_Contacto for entity 7.
        calls.fail = true;
        QSignalSpy failed(&form, &EntityFormState::tabDialogFailed);
        QVERIFY(!QCoro::waitFor(form.saveTabDialogTask({{"Nome", "Novo"}})));
        QCOMPARE(failed.size(), 1);
        QVERIFY(!form.tabDialog().isEmpty());
        QVERIFY(calls.executed.constLast().startsWith(QLatin1String("Soap_Sx.Criar_Contacto|7|")));
    }

    void newEntityOnlyHasTheRecordTab()
    {
        EntityFormState form;
        Calls calls;
        script(form, calls);
        // A new entity is opened with no row. Asking for tab 2 must leave the form on tab 0, since
        // only the record tab exists.
        QCoro::waitFor(form.openTask({}, true));
        QCoro::waitFor(form.selectTabTask(2));
        QCOMPARE(form.tab(), 0);
    }
};

// The form is tested with scripted calls, so no window and no GUI application are needed.
QTEST_GUILESS_MAIN(TestEntityForm)
#include "tst_entity_form.moc"
