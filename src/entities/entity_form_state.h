#pragma once

#include "entities/entity_tax_id_service.h"
#include "entities/pos_entity_search_state.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQmlIntegration>

#include <QCoro/QCoroTask>

#include <functional>

namespace pos {

// A choice of a lookup field: the code stored and the label shown.
struct LookupValue
{
    QString code;
    QString label;
    bool operator==(const LookupValue &) const = default;
};

// A column of a tab's table: its header and the element names tried in order.
struct SxColumn
{
    QString label;
    QStringList names;
    // The first of the names whose trimmed value is not empty, trimmed.
    QString value(const EntityRowMap &row) const;
};

// The entity editor: the record's 32 fields with their initial values, the lookups (countries, states,
// cities, activities, entity and price types, payment terms, company VAT codes), the tax-number check
// of a new entity, the postal-code split, validation and saving through the search screen that hosts it,
// and the secondary tabs (contacts, addresses, brand/model, prices, maps) with the dialog that creates,
// changes or deletes their rows.
class EntityFormState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pos::PosEntitySearchScreenState *host READ host WRITE setHost NOTIFY changed)
    Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
    Q_PROPERTY(QVariant fields READ fieldsValue NOTIFY fieldsChanged)
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY changed)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    Q_PROPERTY(bool privateEntity READ privateEntity WRITE setPrivateEntity NOTIFY changed)
    Q_PROPERTY(bool brazil READ brazil NOTIFY fieldsChanged)
    Q_PROPERTY(QString taxIdHelper READ taxIdHelper NOTIFY fieldsChanged)
    // list name → [{code, label}]: countries, activities, entityTypes, priceTypes, paymentTerms,
    // companyVats, states, cities.
    Q_PROPERTY(QVariant lookups READ lookupsValue NOTIFY lookupsChanged)
    Q_PROPERTY(bool lookupsLoading READ lookupsLoading NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool taxIdChecking READ taxIdChecking NOTIFY changed)
    Q_PROPERTY(QString taxIdError READ taxIdError NOTIFY changed)
    Q_PROPERTY(int tab READ tab NOTIFY tabChanged)
    Q_PROPERTY(bool tabLoading READ tabLoading NOTIFY tabChanged)
    Q_PROPERTY(QString tabError READ tabError NOTIFY tabChanged)
    Q_PROPERTY(QStringList tabColumns READ tabColumns NOTIFY tabChanged)
    // The rows of the current tab as lists of cell texts.
    Q_PROPERTY(QVariantList tabCells READ tabCells NOTIFY tabChanged)
    // The open tab dialog: title, fields [{key, label, value, readOnly, options}], canDelete, editing.
    Q_PROPERTY(QVariant tabDialog READ tabDialogValue NOTIFY tabDialogChanged)
    Q_PROPERTY(bool tabDialogBusy READ tabDialogBusy NOTIFY tabDialogChanged)

public:
    // The record's fields, in the order they are kept and sent.
    static const QStringList &fieldKeys();
    // The tabs: record, contacts, addresses, brand/model, prices, maps.
    static const QList<int> &tabNumbers();

    explicit EntityFormState(QObject *parent = nullptr);

    PosEntitySearchScreenState *host() const { return m_host; }
    void setHost(PosEntitySearchScreenState *host);

    // Replaces the host's lookup and action calls (tests).
    using Lookup = std::function<QCoro::Task<QList<EntityRowMap>>(QString action, QString query)>;
    using Execute = std::function<QCoro::Task<QList<EntityRowMap>>(QString action, QString query, QVariantMap values)>;
    void setCalls(Lookup lookup, Execute execute);
    // Replaces the tax-number service (tests).
    void setTaxIdService(EntityTaxIdService *service) { m_taxIds = service; }

    // Opens the editor on an entity's values (a search row with its full record) or a new one's.
    Q_INVOKABLE void open(const QVariantMap &values, bool isNew) { openTask(values, isNew); }
    QCoro::Task<void> openTask(QVariantMap values, bool isNew);
    // The initial text of a field: its value when not empty, else its first alternative present.
    static QString initialValue(const QVariantMap &values, const QString &key);

    bool isNew() const { return m_isNew; }
    QVariantMap fields() const;
    QVariant fieldsValue() const { return fields(); }
    QString field(const QString &key) const { return m_fields.value(key); }
    // The operator typed in a field (the postal-code split and the tax-number rules of a new entity
    // follow).
    Q_INVOKABLE void setField(const QString &key, const QString &text);
    // A choice in a lookup field: the country clears the state and the city and loads the states; the
    // state clears the city and loads the cities.
    Q_INVOKABLE void choose(const QString &key, const QString &code);
    QString type() const { return m_type; }
    void setType(const QString &type);
    bool active() const { return m_active; }
    void setActive(bool active);
    bool privateEntity() const { return m_private; }
    void setPrivateEntity(bool value);
    bool brazil() const;
    QString taxIdHelper() const;

    QVariantMap lookups() const;
    QVariant lookupsValue() const { return lookups(); }
    QList<LookupValue> lookup(const QString &name) const { return m_lookups.value(name); }
    bool lookupsLoading() const { return m_lookupsLoading; }
    Q_INVOKABLE void reloadLookups() { loadLookupsTask(); }
    QCoro::Task<void> loadLookupsTask();
    Q_INVOKABLE void reloadStates() { loadStatesTask(); }
    QCoro::Task<void> loadStatesTask();
    Q_INVOKABLE void reloadCities() { loadCitiesTask(); }
    QCoro::Task<void> loadCitiesTask();
    // The rows of a lookup answer as choices: the first non-blank code name, the first non-blank label
    // name or the code; rows without a code are dropped.
    static QList<LookupValue> lookupValues(const QList<EntityRowMap> &rows, const QStringList &codeNames,
                                           const QStringList &labelNames);
    // The list with the current value first when no item has that code (ignoring case).
    static QList<LookupValue> withCurrent(QList<LookupValue> list, const QString &current);

    bool taxIdChecking() const { return m_checking; }
    QString taxIdError() const { return m_taxIdError; }
    Q_INVOKABLE void checkTaxId() { checkTaxIdTask(); }
    QCoro::Task<void> checkTaxIdTask();

    // "Obrigatório" for a required field left blank, else empty.
    Q_INVOKABLE QString problem(const QString &key) const;
    // The values sent on save: the 32 fields, their English aliases, the type, Activo and Privado.
    QList<QPair<QString, QString>> values() const;
    bool saving() const { return m_saving; }
    // Saves through the host; ends with saved() or failed(message), the form kept.
    Q_INVOKABLE void save() { saveTask(); }
    QCoro::Task<bool> saveTask();
    Q_INVOKABLE void cancel();

    int tab() const { return m_tab; }
    bool tabLoading() const { return m_tabLoading; }
    QString tabError() const { return m_tabError; }
    QStringList tabColumns() const;
    QVariantList tabCells() const;
    QList<EntityRowMap> tabRows(int tab) const { return m_tabRows.value(tab); }
    static QList<SxColumn> columns(int tab, const QList<EntityRowMap> &rows);
    // Chooses a tab (only the record for a new entity); its rows are loaded once.
    Q_INVOKABLE void selectTab(int tab) { selectTabTask(tab); }
    QCoro::Task<void> selectTabTask(int tab);

    // The tab dialog on a row of the current tab (-1: a new row).
    QVariantMap tabDialog() const { return m_dialog; }
    QVariant tabDialogValue() const { return m_dialog; }
    bool tabDialogBusy() const { return m_dialogBusy; }
    Q_INVOKABLE void openTabDialog(int row) { openTabDialogTask(row); }
    QCoro::Task<void> openTabDialogTask(int row);
    // Saves (Criar_/Alterar_ + object) or deletes (Eliminar_ + object) the dialog's row; on success the
    // dialog closes and the tab is read again, else tabDialogFailed(message).
    Q_INVOKABLE void saveTabDialog(const QVariantMap &values) { saveTabDialogTask(values); }
    QCoro::Task<bool> saveTabDialogTask(QVariantMap values);
    Q_INVOKABLE void deleteTabDialog() { deleteTabDialogTask(); }
    QCoro::Task<bool> deleteTabDialogTask();
    Q_INVOKABLE void closeTabDialog();
    // The SX object of a tab (Contacto, Morada, ...).
    static QString tabObject(int tab);

    // The text of a tab or editor label in the interface language.
    Q_INVOKABLE static QString label(const QString &key);

    // Drops the VIES observation lines from notes.
    static QString withoutViesObservation(const QString &notes);
    // The postal code with what follows its eleventh digit moved in front of the postal description.
    static std::pair<QString, QString> splitPostalCode(const QString &code, const QString &description);

Q_SIGNALS:
    void changed();
    void fieldsChanged();
    void lookupsChanged();
    void tabChanged();
    void tabDialogChanged();
    void saved();
    void failed(const QString &message);
    void notice(const QString &message, int durationMs);
    void tabDialogFailed(const QString &message);

private:
    QString entityCode() const { return m_fields.value(QStringLiteral("Entidade")); }
    void setFieldValue(const QString &key, const QString &text);
    void setList(const QString &name, QList<LookupValue> list);
    QCoro::Task<QList<EntityRowMap>> callLookup(QString action, QString query);
    QCoro::Task<void> loadTabTask(int tab);
    // Sends the dialog's action; on success closes the dialog and reads the tab again.
    QCoro::Task<bool> runTabAction(QString action, QVariantMap values);
    // A lookup of the tab dialog as choices; a failure gives none.
    QCoro::Task<QList<LookupValue>> fetchOptions(QString action, QString query, QStringList codes);

    QPointer<PosEntitySearchScreenState> m_host;
    Lookup m_lookup;
    Execute m_execute;
    EntityTaxIdService m_ownTaxIds;
    QPointer<EntityTaxIdService> m_taxIds;
    QHash<QString, QString> m_fields;
    bool m_isNew = false;
    QString m_type = QStringLiteral("C");
    bool m_active = true;
    bool m_private = false;
    QHash<QString, QList<LookupValue>> m_lookups;
    bool m_lookupsLoading = false;
    bool m_saving = false;
    bool m_splitting = false;
    bool m_checking = false;
    quint64 m_checkCount = 0;
    QString m_taxIdError;
    int m_tab = 0;
    bool m_tabLoading = false;
    QString m_tabError;
    QHash<int, QList<EntityRowMap>> m_tabRows;
    QVariantMap m_dialog;
    EntityRowMap m_dialogRow; // the row being changed, as it was loaded
    bool m_dialogBusy = false;
};

} // namespace pos
