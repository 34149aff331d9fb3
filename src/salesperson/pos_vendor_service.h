#pragma once

#include "config/global_data.h"
#include "soap/xml_fragment.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace pos {

// The customer card as SaveEntity sends it.
struct VendorEntityCard
{
    QString code; // "0" or empty for a new customer
    QString country;
    QString name;
    QString alias;
    QString activity;
    QString vat;
    QString address;
    QString number;
    QString locality;
    QString state; // the state code, or its text when there is no code
    QString city;  // the city code, or its text
    QString zipCode;
    QString zipDescription;
    QString contact;
    QString phone;
    QString mobile;
    QString email;
    QString notes;
    QString stateRegistration;
    QString municipalRegistration;
    QString color;
};

// One order line as SaveRequest sends it.
struct VendorOrderLine
{
    QString entity;
    QString address;
    QString product;
    QString quantity;
    QString price;
    QString unit;
    QString discount;
};

// The salesperson's back-office operations (Mob envelope). Each gives back the raw answer, or nothing.
class PosVendorService
{
public:
    // ReadCountry and ReadActivity (no Version, Query = the lookup language), ReadState 1.0 (Query = the
    // country) and ReadCity (no Version, Query = the country, State = the state's code or text).
    static QCoro::Task<std::optional<QString>> readVendorLookup(QString action, GlobalData session, QString query,
                                                                bool includeVersion = true,
                                                                std::optional<QString> state = std::nullopt);
    // ReadAddress 2.0: Query empty, Entity = the customer.
    static QCoro::Task<std::optional<QString>> readEntityAddresses(GlobalData session, QString entity);
    // SaveEntity 2.0.
    static QCoro::Task<std::optional<QString>> saveEntity(GlobalData session, VendorEntityCard card);
    // SaveRequest 2.0: one line of the open order.
    static QCoro::Task<std::optional<QString>> saveRequest(GlobalData session, VendorOrderLine line);
    // CloseRequest 2.0.
    static QCoro::Task<std::optional<QString>> closeRequest(QString address, GlobalData session, QString entity);

    // The elements after Query, in their order.
    static QList<XmlFragment> saveEntityElements(const VendorEntityCard &card);
    static QList<XmlFragment> saveRequestElements(const VendorOrderLine &line);

    // The language of the lookups: the configured one, else the session's, normalised for the back office.
    static QString lookupLanguage(const GlobalData &session);
};

} // namespace pos
