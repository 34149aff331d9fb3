// Entities end to end against the reference back office: create a customer through the entity
// editor's action, find it by tax number, read its record, change it, and a refused tax number.
#include "backoffice_process.h"
#include "classic_pos_repository.h"
#include "entity_search_response.h"
#include "pos_error.h"
#include "pos_service.h"
#include "pos_sx_entity_service.h"
#include "secure_storage.h"
#include "sign_in_probe.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

using namespace pos;

class TestE2eEntities : public QObject
{
    Q_OBJECT

    BackofficeProcess m_backoffice;
    GlobalData m_session;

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
        const auto created = QCoro::waitFor(PosSxEntityService::saveEntityValues(
            true, m_session,
            {{"Nome", "Café & Companhia"}, {"Contribuinte", "234567899"}, {"Pais", "PT"},
             {"Email", "compras@cafe.example.pt"}, {"Localidade", "Porto"}}));
        const PosSoapRows rows = ClassicPosRepository::rows(created.value_or(QString()));
        QCOMPARE(rows.size(), 1);
        const QString code = rows.first().value(u"Entidade");
        QVERIFY(!code.isEmpty());

        const auto found = QCoro::waitFor(PosService::searchEntities(m_session, QStringLiteral("234567899")));
        const QList<PosSoapElement> matches = entitySearchRows(found.value_or(QString()));
        QCOMPARE(find(matches, QStringLiteral("Entidade"), code, QStringLiteral("Nome")),
                 QStringLiteral("Café & Companhia"));

        const auto detail = QCoro::waitFor(PosService::readEntityDetail(m_session, code));
        const QList<PosSoapElement> record = entitySearchRows(detail.value_or(QString()));
        QCOMPARE(find(record, QStringLiteral("Entidade"), code, QStringLiteral("Email")),
                 QStringLiteral("compras@cafe.example.pt"));

        const auto updated = QCoro::waitFor(PosSxEntityService::saveEntityValues(
            false, m_session, {{"Entidade", code}, {"Nome", "Café Novo"}, {"Contribuinte", "234567899"}}));
        ClassicPosRepository::requireNoFault(updated);
        const auto again = QCoro::waitFor(PosService::readEntityDetail(m_session, code));
        QCOMPARE(find(entitySearchRows(again.value_or(QString())), QStringLiteral("Entidade"), code,
                      QStringLiteral("Nome")),
                 QStringLiteral("Café Novo"));
    }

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
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
    QCoreApplication::setApplicationName(QStringLiteral("quenda"));
    TestE2eEntities test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_e2e_entities.moc"
