// The salesperson screen's rules: how answers are read (entity fields, rows, lookups, addresses, the
// close summary), who may use it, the requests it sends, how its sections switch, and what a refused or
// failed save keeps. Requests go to a scripted HTTPS server.
#include "config/pos_settings.h"
#include "entities/entity_tax_id_service.h"
#include "locale/pos_text.h"
#include "salesperson/pos_vendedor_screen_state.h"
#include "salesperson/pos_vendor_service.h"
#include "salesperson/vendor_records.h"
#include "scripted_soap_server.h"
#include "soap_texts.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace pos;
using Reply = ScriptedSoapServer::Reply;

// Registers the enum with the meta-type system so it can be a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(VendorLookupKind)

namespace {

// "Name=text" pairs as a row.
VendorRow row(const QStringList &columns)
{
    // Splits each entry at its first '='; "Name=" gives the name Name and an empty value, and an
    // entry with no '=' gets its whole text as both name and value, because left(-1) and mid(0)
    // each return the whole string.
    VendorRow out;
    for (const QString &column : columns) {
        const qsizetype at = column.indexOf(QLatin1Char('='));
        out.append({column.left(at), column.mid(at + 1)});
    }
    return out;
}

// Flattens a lookup list to text such as "PT=Portugal|ES=ES", so a whole list can be compared in
// one QCOMPARE.
QString lookupsText(const QList<VendorLookup> &items)
{
    QStringList parts;
    for (const VendorLookup &item : items) {
        parts.append(item.code + QLatin1Char('=') + item.description);
    }
    return parts.join(QLatin1Char('|'));
}

// The number in the reply is fixed whatever was asked; only the valid flag changes.
QByteArray viesAnswer(bool valid)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope "
                      "xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Body><ns2:checkVatResponse "
                      "xmlns:ns2=\"urn:ec.europa.eu:taxud:vies:services:checkVat:types\"><ns2:countryCode>PT"
                      "</ns2:countryCode><ns2:vatNumber>501964843</ns2:vatNumber><ns2:valid>") +
           (valid ? "true" : "false") + "</ns2:valid></ns2:checkVatResponse></env:Body></env:Envelope>";
}

} // namespace

// A single scripted server answers both the back office calls and VIES, and the session is built
// by hand, so no sign-in takes place.
class TestSalespersonRules : public QObject
{
    Q_OBJECT

    ScriptedSoapServer *m_server = nullptr;
    GlobalData m_session;
    // The VIES answer used by the responder set in init; tests change it before saving or
    // validating.
    bool m_viesValid = true;

    // Needs at least one recorded request; callers use it only after a call has been sent.
    QByteArray lastBody() const { return m_server->requests().last().body; }
    // Counts recorded requests with exactly this action, so a test can prove that a save or close
    // was sent or held back.
    int count(const QString &action) const
    {
        int n = 0;
        for (const auto &request : m_server->requests()) {
            n += request.action == action ? 1 : 0;
        }
        return n;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QSettings().clear();
        m_server = new ScriptedSoapServer(ScriptedSoapServer::Certificate::Trusted, this);
        QVERIFY(m_server->listen());
        // The test authority is trusted and the connection is pointed at this server's port before
        // any request is made.
        ScriptedSoapServer::trustTestCa();
        ScriptedSoapServer::saveConfiguration(QStringLiteral("127.0.0.1:%1").arg(m_server->port()), true);
        PosSettings::setValue(EntityTaxIdService::kViesEndpointKey, m_server->url(QStringLiteral("/vies")));
        // Any request that no script or responder handles gets this plain OK table.
        m_server->setDefaultReply(Reply::ok("<Table><Status>OK</Status></Table>"));
        m_session.sessao = QStringLiteral("0123456789abcdef");
        // Level 2 with the seller flag set, which passes the access rule tested below.
        m_session.nivel = QStringLiteral("2");
        m_session.vendedorAccess = QStringLiteral("S");
        m_session.pais = QStringLiteral("pt");
    }

    void init()
    {
        // Scripts and the request log are emptied so each test counts only its own requests.
        m_server->clearScripts();
        m_server->clearRequests();
        m_viesValid = true;
        m_server->setResponder([this](const ScriptedSoapServer::Request &request) -> std::optional<Reply> {
            if (request.target == "/vies") {
                return Reply::ok(viesAnswer(m_viesValid));
            }
            // Returning nothing leaves the request to the scripts or the default reply, as
            // lineNeedsAnAddress relies on.
            return std::nullopt;
        });
    }

    // Each field is the first child, in document order, named like one of its names (case ignored),
    // even when that one is blank.
    void entityFields_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // NIF comes before Contribuinte in the row, so its value 1 is taken.
        QTest::newRow("document order, not name order") << QStringList{"NIF=1", "Contribuinte=2"} << "vat"
                                                        << "1";
        QTest::newRow("case ignored") << QStringList{"NOME=Ana"} << "name"
                                      << "Ana";
        QTest::newRow("a blank first match wins") << QStringList{"Name=", "Nome=Ana"} << "name"
                                                  << "";
        QTest::newRow("state code before its text") << QStringList{"Estado=13", "Estado_Descricao=Porto"} << "state"
                                                    << "13";
        // Entidade is not a city name, so the city comes from Cidade_Descricao.
        QTest::newRow("city alternatives") << QStringList{"Entidade=4", "Cidade_Descricao=Braga"} << "city"
                                           << "Braga";
        QTest::newRow("e-mail") << QStringList{"E_MAIL=a@b.pt"} << "email"
                                << "a@b.pt";
        // Morada2 is not among the address names, so the address stays empty.
        QTest::newRow("unlisted name") << QStringList{"Morada2=2.º"} << "address"
                                       << "";
        QTest::newRow("locality by its English name") << QStringList{"District=Gaia"} << "locality"
                                                      << "Gaia";
    }
    void entityFields()
    {
        QFETCH(QStringList, columns);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        // Builds the entity straight from the parsed row, with no request.
        const VendorEntity entity = VendorEntity::fromRow(row(columns));
        const QHash<QString, QString> fields{
            {"vat", entity.vat},     {"name", entity.name},       {"state", entity.state},      {"city", entity.city},
            {"email", entity.email}, {"address", entity.address}, {"locality", entity.locality}};
        QCOMPARE(fields.value(field), expected);
    }

    // A field of the other entity replaces this one's only when it is not blank; the vat of three
    // spaces counts as blank, so 123 stays, and the city the other leaves empty keeps Porto.
    void mergedWith()
    {
        VendorEntity mine;
        mine.name = QStringLiteral("Ana");
        mine.vat = QStringLiteral("123");
        mine.city = QStringLiteral("Porto");
        VendorEntity other;
        other.name = QStringLiteral("Ana Maria");
        other.vat = QStringLiteral("   ");
        other.email = QStringLiteral("ana@x.pt");
        const VendorEntity merged = mine.mergedWith(other);
        QCOMPARE(merged.name, QStringLiteral("Ana Maria"));
        QCOMPARE(merged.vat, QStringLiteral("123"));
        QCOMPARE(merged.city, QStringLiteral("Porto"));
        QCOMPARE(merged.email, QStringLiteral("ana@x.pt"));
    }

    void rowFinder_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("firstValues");
        // Rows come from Table elements, one per element, in document order.
        QTest::newRow("Table rows") << "<r><Table><A>1</A></Table><Table><A>2</A></Table></r>" << QStringList{"1", "2"};
        QTest::newRow("Table wins over Empresa")
            << "<r><Empresa><A>9</A></Empresa><Table><A>1</A></Table></r>" << QStringList{"1"};
        // Empresa holding only text is skipped; only an Empresa with child elements becomes a row.
        QTest::newRow("Empresa only with children")
            << "<r><Empresa>02</Empresa><Empresa><A>3</A></Empresa></r>" << QStringList{"3"};
        // XML escaped inside the text of an element four levels down is parsed again, and its
        // Table row is found.
        QTest::newRow("answer inside a text")
            << "<s:Envelope xmlns:s=\"x\"><s:Body><MobResponse><MobResult>&lt;NewDataSet&gt;&lt;Table&gt;&lt;A&gt;7"
               "&lt;/A&gt;&lt;/Table&gt;&lt;/NewDataSet&gt;</MobResult></MobResponse></s:Body></s:Envelope>"
            << QStringList{"7"};
        // The same escaped text five levels down is not parsed, so no row comes back.
        QTest::newRow("too deep inside") << "<a><b><c><d><e>&lt;Table&gt;&lt;A&gt;7&lt;/A&gt;&lt;/Table&gt;</e></d>"
                                            "</c></b></a>"
                                         << QStringList{};
        // Text that is not XML gives no rows rather than an error.
        QTest::newRow("not XML") << "Table" << QStringList{};
    }
    void rowFinder()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, firstValues);
        QStringList values;
        for (const VendorRow &found : VendorReader::rows(answer)) {
            // The name is asked in lower case while the element is A, so matching ignores case
            // here too.
            values.append(VendorReader::first(found, {QStringLiteral("a")}));
        }
        QCOMPARE(values, firstValues);
    }

    void lookups_data()
    {
        QTest::addColumn<VendorLookupKind>("kind");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        // An entry with no code is dropped, and a code with no description uses the code as its
        // description, so ES becomes ES=ES.
        QTest::newRow("countries") << VendorLookupKind::countries
                                   << "<r><Table><Pais>PT</Pais><Descricao>Portugal</Descricao></Table>"
                                      "<Table><Descricao>sem código</Descricao></Table>"
                                      "<Table><Code>ES</Code></Table></r>"
                                   << "PT=Portugal|ES=ES";
        // Both spellings of the activity name are read, and the result is ordered by code, not by
        // arrival.
        QTest::newRow("activities sorted by code") << VendorLookupKind::activities
                                                   << "<r><Table><Actividade>b2</Actividade><Name>B</Name></Table>"
                                                      "<Table><Atividade>A1</Atividade><Nome>A</Nome></Table></r>"
                                                   << "A1=A|b2=B";
        QTest::newRow("states")
            << VendorLookupKind::states
            << "<r><Table><Pais>PT</Pais><Estado>13</Estado><Descricao>Porto</Descricao></Table></r>"
            << "13=Porto";
        QTest::newRow("cities") << VendorLookupKind::cities
                                << "<r><Table><Estado>13</Estado><Municipio>1312</Municipio><Descricao>Porto"
                                   "</Descricao></Table></r>"
                                << "1312=Porto";
    }
    void lookups()
    {
        QFETCH(VendorLookupKind, kind);
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        QCOMPARE(lookupsText(VendorReader::lookups(kind, answer)), expected);
    }

    // Lookups stop at 250, except the cities.
    void lookupLimits()
    {
        QString answer = QStringLiteral("<r>");
        // Three hundred rows with codes 0 to 299.
        for (int i = 0; i < 300; ++i) {
            answer += QStringLiteral("<Table><Codigo>%1</Codigo><Descricao>D%1</Descricao></Table>").arg(i);
        }
        answer += QStringLiteral("</r>");
        // States are cut to the first 250 rows; cities keep all 300.
        QCOMPARE(VendorReader::lookups(VendorLookupKind::states, answer).size(), 250);
        QCOMPARE(VendorReader::lookups(VendorLookupKind::cities, answer).size(), 300);
    }

    void offered()
    {
        const QList<VendorLookup> items{
            {"PT", "Portugal"}, {" PT ", "Outro"}, {"ES", "es"}, {"FR", ""}, {"DE", "Alemanha"}};
        // Of five entries only PT=Portugal and DE=Alemanha are offered; the others are a spaced
        // repeat of PT, one whose description is its code in lower case, and one with no
        // description.
        QCOMPARE(lookupsText(VendorReader::offered(items)), QStringLiteral("PT=Portugal|DE=Alemanha"));
    }

    void addresses()
    {
        // Codigo_Morada with Morada and Codigo with Descricao are both read, and the row with no
        // code is dropped, leaving two addresses.
        const QList<VendorAddress> list = VendorReader::addresses(
            "<r><Table><Codigo_Morada>0</Codigo_Morada><Morada>Rua A, 1</Morada></Table>"
            "<Table><Morada>sem "
            "código</Morada></Table><Table><Codigo>2</Codigo><Descricao>Armazém</Descricao></Table></r>");
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0], (VendorAddress{"0", "Rua A, 1"}));
        QCOMPARE(list[1], (VendorAddress{"2", "Armazém"}));
    }

    void closeSummary_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        // Parts are joined with " · ", and the total is prefixed with the label passed in.
        QTest::newRow("type, number and total")
            << "<r><Table><Tipo_Documento>FT</Tipo_Documento><Numero>2025/15</Numero><Total>12,30</Total></Table></r>"
            << "Talão/Documento gerado · FT · 2025/15 · Total 12,30";
        QTest::newRow("number from Documento before Numero")
            << "<r><Table><Numero>9</Numero><Documento>NE A/3</Documento></Table></r>"
            << "Talão/Documento gerado · 9";
        // A row with none of the parts gives the heading alone.
        QTest::newRow("empty parts left out") << "<r><Table><Status>OK</Status></Table></r>"
                                              << "Talão/Documento gerado";
        // With no row at all the heading ends in a full stop, unlike the row with no parts.
        QTest::newRow("no row") << "<r/>"
                                << "Talão/Documento gerado.";
    }
    void closeSummary()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        QCOMPARE(VendorReader::closeSummary(answer, QStringLiteral("Talão/Documento gerado"), QStringLiteral("Total")),
                 expected);
    }

    void faults_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("fault");
        // A missing answer counts as a fault, as do a SOAP fault, an Erro naming an exception and
        // an Error element.
        QTest::newRow("absent") << false << "" << true;
        QTest::newRow("soap fault") << true << "<SOAP:Fault><x/></SOAP:Fault>" << true;
        QTest::newRow("exception") << true << "<Table><Erro>NullReferenceException</Erro></Table>" << true;
        QTest::newRow("error element") << true << "<Error>x</Error>" << true;
        QTest::newRow("ok") << true << "<Table><Status>OK</Status></Table>" << false;
    }
    void faults()
    {
        QFETCH(bool, present);
        QFETCH(QString, answer);
        QFETCH(bool, fault);
        // The QString is wrapped in std::optional only for rows that have an answer; the others
        // pass nullopt.
        QCOMPARE(VendorReader::isFault(present ? std::optional(answer) : std::nullopt), fault);
    }

    void access_data()
    {
        QTest::addColumn<QString>("nivel");
        QTest::addColumn<QString>("pos");
        QTest::addColumn<QString>("seller");
        QTest::addColumn<bool>("allowed");
        // Level 0 is allowed whatever the flags say.
        QTest::newRow("level 0") << "0"
                                 << ""
                                 << "" << true;
        // Values are trimmed, and at level 1 a POS flag of N still allows use, while " Sim "
        // refuses it.
        QTest::newRow("level 1 spaced") << " 1 "
                                        << "N"
                                        << "" << true;
        QTest::newRow("level 1 with POS") << "1"
                                          << " Sim "
                                          << "" << false;
        QTest::newRow("level 2 without seller flag") << "2"
                                                     << ""
                                                     << "0" << false;
        // At level 2 the seller flag must be set, as "yes" or "1" here, and the POS flag must not
        // be; "0" counts as unset.
        QTest::newRow("level 2 seller") << "2"
                                        << ""
                                        << "yes" << true;
        QTest::newRow("level 2 seller and POS") << "2"
                                                << "1"
                                                << "1" << false;
        // Level 3 and a level that is not a number are refused even with the seller flag.
        QTest::newRow("level 3 seller") << "3"
                                        << ""
                                        << "1" << false;
        QTest::newRow("not a number") << "x"
                                      << ""
                                      << "1" << false;
    }
    void access()
    {
        QFETCH(QString, nivel);
        QFETCH(QString, pos);
        QFETCH(QString, seller);
        QFETCH(bool, allowed);
        QCOMPARE(PosVendedorScreenState::canUseVendedor(nivel, pos, seller), allowed);
    }

    // Each request's elements in order, values trimmed and escaped.
    void requests_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QByteArray>("expected");
        // Passing false as the fourth argument leaves out the Version element, and the query " pt
        // " is trimmed.
        QTest::newRow("ReadCountry") << 0 << QByteArray("<Action>ReadCountry</Action><Query>pt</Query></xml>");
        QTest::newRow("ReadState") << 1
                                   << QByteArray(
                                          "<Action>ReadState</Action><Version>1.0</Version><Query>PT</Query></xml>");
        QTest::newRow("ReadCity")
            << 2 << QByteArray("<Action>ReadCity</Action><Query>PT</Query><State>Viana &amp; Castelo</State></xml>");
        QTest::newRow("ReadAddress")
            << 3
            << QByteArray("<Action>ReadAddress</Action><Version>2.0</Version><Query></Query><Entity>42</Entity></xml>");
        // Decimal commas become points ("1,5" becomes 1.5, " 2,40 " becomes 2.40), an empty type
        // is sent as Un, and "A<B" is escaped.
        QTest::newRow("SaveRequest")
            << 4
            << QByteArray(
                   "<Action>SaveRequest</Action><Version>2.0</Version><Query>Encomenda</Query><Entity>42</Entity>"
                   "<Address>0</Address><Product>A&lt;B</Product><Qty>1.5</Qty><Price>2.40</Price>"
                   "<Type>Un</Type><Discount>2.5</Discount></xml>");
        QTest::newRow("CloseRequest") << 5
                                      << QByteArray(
                                             "<Action>CloseRequest</Action><Version>2.0</Version><Query>Encomenda</"
                                             "Query><Entity>42</Entity><Address>1</Address></xml>");
        // A new card is sent with Query and Entity set to 0, the name trimmed and escaped, and the
        // registrations and colour each sent under two element names.
        QTest::newRow("SaveEntity")
            << 6
            << QByteArray("<Action>SaveEntity</Action><Version>2.0</Version><Query>0</Query><Entity>0</Entity>"
                          "<Country>PT</Country><Name>A &amp; B</Name><Alias></Alias><Type>C</Type>"
                          "<Activity>00</Activity><VatNumber>501964843</VatNumber><Address>Rua</Address>"
                          "<Number>3</Number><Address_></Address_><District>Gaia</District><State>13</State>"
                          "<City>Porto</City><ZipCode>4400-001</ZipCode><Zip>Gaia</Zip><Contact></Contact>"
                          "<Phone></Phone><Mobile></Mobile><Email></Email><Note></Note><Date></Date>"
                          "<StateRegistration>E1</StateRegistration><MunicipalRegistration>M1"
                          "</MunicipalRegistration><Inscricao_Estadual>E1</Inscricao_Estadual>"
                          "<Inscricao_Municipal>M1</Inscricao_Municipal><Color>Green</Color><Cor>Green</Cor></xml>");
    }
    void requests()
    {
        QFETCH(int, which);
        QFETCH(QByteArray, expected);
        std::optional<QString> answer;
        switch (which) {
        case 0:
            answer = QCoro::waitFor(PosVendorService::readVendorLookup("ReadCountry", m_session, " pt ", false));
            break;
        case 1:
            answer = QCoro::waitFor(PosVendorService::readVendorLookup("ReadState", m_session, "PT"));
            break;
        case 2:
            answer = QCoro::waitFor(PosVendorService::readVendorLookup("ReadCity", m_session, "PT", false,
                                                                       QStringLiteral("Viana & Castelo")));
            break;
        case 3:
            answer = QCoro::waitFor(PosVendorService::readEntityAddresses(m_session, " 42 "));
            break;
        case 4:
            answer = QCoro::waitFor(
                PosVendorService::saveRequest(m_session, {"42", "0", "A<B", "1,5", " 2,40 ", "", "2,5"}));
            break;
        case 5:
            answer = QCoro::waitFor(PosVendorService::closeRequest("1", m_session, "42"));
            break;
        case 6: {
            VendorEntityCard card;
            card.country = "PT";
            card.name = " A & B ";
            card.activity = "00";
            card.vat = "501964843";
            card.address = "Rua";
            card.number = "3";
            card.locality = "Gaia";
            card.state = "13";
            card.city = "Porto";
            card.zipCode = "4400-001";
            card.zipDescription = "Gaia";
            card.stateRegistration = "E1";
            card.municipalRegistration = "M1";
            card.color = "Green";
            answer = QCoro::waitFor(PosVendorService::saveEntity(m_session, card));
            break;
        }
        }
        // The default reply answers every case, so a missing answer means the call itself failed.
        QVERIFY(answer);
        QVERIFY2(lastBody().contains(expected), lastBody().constData());
        // Every action tested here goes out with the same Mob SOAPAction header.
        QCOMPARE(m_server->requests().last().header("SOAPAction"), QByteArray("https://quenda.invalid/backoffice/Mob"));
    }

    // Which section each step shows; going back from the order returns to the card, from elsewhere to
    // the menu, and clears the notice.
    void sections_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("notice");
        QTest::newRow("start") << QStringList{} << "menu"
                               << "";
        QTest::newRow("new customer") << QStringList{"new"} << "criarEntidade" << uiText("vendorNewEntity");
        QTest::newRow("card back") << QStringList{"new", "back"} << "menu"
                                   << "";
        QTest::newRow("search") << QStringList{"search"} << "pesquisarEntidade"
                                << "";
        QTest::newRow("history back") << QStringList{"history", "back"} << "menu"
                                      << "";
        QTest::newRow("order") << QStringList{"new", "order"} << "encomenda"
                               << "";
        QTest::newRow("order back") << QStringList{"new", "order", "back"} << "criarEntidade"
                                    << "";
        // Going to the menu directly keeps the notice set by newClient, whereas back clears it.
        QTest::newRow("cancel") << QStringList{"new", "menu"} << "menu" << uiText("vendorNewEntity");
    }
    void sections()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, section);
        QFETCH(QString, notice);
        PosVendedorScreenState state;
        state.setSession(m_session);
        for (const QString &step : steps) {
            if (step == "new") {
                state.newClient();
            } else if (step == "back") {
                state.back();
            } else if (step == "search") {
                state.openSearch();
            } else if (step == "history") {
                state.openHistory();
            } else if (step == "order") {
                state.openOrder();
            } else if (step == "menu") {
                state.showMenu();
            }
        }
        QCOMPARE(state.sectionName(), section);
        QCOMPARE(state.notice(), notice);
    }

    // A save that stops or fails keeps the card as it was, and sends nothing when it stops early.
    void refusedOrFailedSaveKeepsTheCard_data()
    {
        QTest::addColumn<QString>("vat");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("viesValid");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("saves");
        QTest::newRow("bad check digit") << "501964844"
                                         << "Ana" << true << QByteArray() << uiText("taxIdInvalid") << 0;
        // The PT prefix and space are taken off before the check, and VIES then answers not
        // registered.
        QTest::newRow("not registered in VIES") << "PT 501964843"
                                                << "Ana" << false << QByteArray() << uiText("taxIdInvalid") << 0;
        QTest::newRow("no name") << "501964843"
                                 << "  " << true << QByteArray() << uiText("enterCustomerName") << 0;
        // The back office answers with HTTP 500 and a fault, so exactly one SaveEntity goes out,
        // and the card must still survive.
        QTest::newRow("refused by the back office")
            << "501964843"
            << "Ana" << true << QByteArray("<soap:Fault><faultstring>contribuinte_duplicado</faultstring></soap:Fault>")
            << uiText("customerSaveFailed") << 1;
    }
    void refusedOrFailedSaveKeepsTheCard()
    {
        QFETCH(QString, vat);
        QFETCH(QString, name);
        QFETCH(bool, viesValid);
        QFETCH(QByteArray, answer);
        QFETCH(QString, notice);
        QFETCH(int, saves);
        m_viesValid = viesValid;
        // Without an answer of its own the save gets the default OK reply.
        if (!answer.isEmpty()) {
            m_server->script(QStringLiteral("SaveEntity"), Reply::withStatus(500, answer));
        }
        PosVendedorScreenState state;
        state.setSession(m_session);
        state.newClient();
        state.setField("vat", vat);
        state.setField("name", name);
        state.setField("locality", "Gaia");
        QCoro::waitFor(state.saveClientTask());
        QCOMPARE(state.notice(), notice);
        QCOMPARE(count(QStringLiteral("SaveEntity")), saves);
        // The card keeps the text exactly as typed, the "PT " prefix and blank name included.
        QCOMPARE(state.field("vat"), vat);
        QCOMPARE(state.field("name"), name);
        QCOMPARE(state.field("locality"), QStringLiteral("Gaia"));
        // The code stays at "0", as for a new card, so no customer was taken up.
        QCOMPARE(state.selectedCode(), QStringLiteral("0"));
        QVERIFY(!state.saving());
        QCOMPARE(state.sectionName(), QStringLiteral("criarEntidade"));
    }

    // "PT 501964843" is checked as 501964843; the answer for a number since changed is not kept.
    void taxNumberCheck()
    {
        PosVendedorScreenState state;
        state.setSession(m_session);
        state.newClient();
        state.setField("vat", "PT 501964843");
        QVERIFY(QCoro::waitFor(state.validateVat()));
        QVERIFY(m_server->requests().last().body.contains("<vatNumber>501964843</vatNumber>"));
        QCOMPARE(state.vatHelper(), PosText::current().ui("taxIdValidated"));
        QVERIFY(state.canSave());

        // The responder reads the flag at each request, so this changes only the next VIES answer.
        m_viesValid = false;
        state.setField("vat", "501964843");
        QVERIFY(!QCoro::waitFor(state.validateVat()));
        QCOMPARE(state.vatError(), PosText::current().ui("taxIdNotValidated"));
        // A valid number that VIES does not know sets the error and a helper text of "VIES: " plus
        // the no-results text.
        QCOMPARE(state.vatHelper(), "VIES: " + PosText::current().ui("noResults"));

        state.setField("vat", "501964844");
        QVERIFY(!QCoro::waitFor(state.validateVat()));
        QCOMPARE(state.vatError(), PosText::current().ui("taxIdInvalid"));
        // After a failed local check the card cannot be saved.
        QVERIFY(!state.canSave());
    }

    // A city answer for a state that is no longer chosen is dropped.
    void lateCityAnswerIsDropped()
    {
        m_server->setResponder([this](const ScriptedSoapServer::Request &request) -> std::optional<Reply> {
            if (request.target == "/vies") {
                return Reply::ok(viesAnswer(m_viesValid));
            }
            if (request.action == "ReadCity") {
                const QString state = test::requestField(request.body, "State");
                Reply reply = Reply::ok(QStringLiteral("<r><Table><Municipio>%1-1</Municipio><Descricao>Cidade de %1"
                                                       "</Descricao></Table></r>")
                                            .arg(state)
                                            .toUtf8());
                // The answer for 01 is held back 600 ms, so it arrives after the answer for 02,
                // which was asked for later.
                reply.delayMs = state == "01" ? 600 : 0;
                return reply;
            }
            return std::nullopt;
        });
        PosVendedorScreenState state;
        state.setSession(m_session);
        state.chooseState("01");
        state.setField("cityText", "typed");
        state.chooseState("02");
        // Choosing another state clears the city text typed for the previous one.
        QVERIFY(state.field("cityText").isEmpty());
        QTRY_COMPARE(lookupsText(state.lookupList(VendorLookupKind::cities)), QStringLiteral("02-1=Cidade de 02"));
        // Waiting 800 ms, longer than the 600 ms delay, lets the late 01 answer arrive before the
        // list is checked again.
        QTest::qWait(800);
        QCOMPARE(lookupsText(state.lookupList(VendorLookupKind::cities)), QStringLiteral("02-1=Cidade de 02"));
        // Both city requests went out; only the unchanged list shows that the 01 answer was not
        // used.
        QCOMPARE(count("ReadCity"), 2);
    }

    // A line needs an order address; closing without one sends nothing.
    void lineNeedsAnAddress()
    {
        m_server->script(QStringLiteral("POS.ReadProduct"),
                         Reply::ok("<r><Table><Referencia>AZEITE</Referencia><Descricao>Azeite</Descricao>"
                                   "<Preco_Venda>7,50</Preco_Venda><Unidade>Lt</Unidade></Table></r>"));
        m_server->script(QStringLiteral("ReadEntity"),
                         Reply::ok("<r><Table><Entidade>7</Entidade><Nome>Ana</Nome><Pais>PT</Pais></Table></r>"));
        // An empty address answer leaves the customer with no address to order for.
        m_server->script(QStringLiteral("ReadAddress"), Reply::ok("<r/>"));
        PosVendedorScreenState state;
        state.setSession(m_session);
        state.setSearchQuery("Ana Silva");
        QCoro::waitFor(state.searchCustomers());
        QCOMPARE(state.customers().size(), 1);
        QCoro::waitFor(state.selectClientTask(0));
        QCOMPARE(state.selectedCode(), QStringLiteral("7"));
        // The entity answer carries no tax number, yet the card shows 999999990 after selection.
        QCOMPARE(state.field("vat"), QStringLiteral("999999990"));
        QCOMPARE(state.vatHelper(), PosText::current().ui("customer") + ": Ana");
        state.openOrder();
        state.setProductQuery("azei");
        state.submitProductSearch();
        QTRY_COMPARE(state.products().size(), 1);
        QCoro::waitFor(state.addProductTask(0));
        QCOMPARE(state.notice(), uiText("vendorChooseAddress"));
        // The price is still taken from the product, "7,50" shown as 7.50, although the line was
        // not added.
        QCOMPARE(state.price(), QStringLiteral("7.50"));
        QCoro::waitFor(state.closeRequestTask());
        // With no address neither a line nor a close request is sent.
        QCOMPARE(count("SaveRequest") + count("CloseRequest"), 0);
        QVERIFY(state.lines().isEmpty());
    }
};

int main(int argc, char **argv)
{
    // The application object supplies the event loop for QTRY, qWait and QCoro::waitFor, and the
    // names set next decide where QSettings reads and writes.
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
    QCoreApplication::setApplicationName(QStringLiteral("quenda"));
    TestSalespersonRules test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_salesperson_rules.moc"
