#pragma once

#include "config/global_data.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace pos {

// The stock bookings of the stock screen.
class PosStockService
{
public:
    // SaveStock 2.0 (Mob): one article booked. bookingType is "Entrance" or "Stock"; entity the
    // supplier's number ("0" for an inventory or when blank); quantities with "," turned into ".";
    // unit "Un" when blank. The session's company goes with it as Empresa: after a company switch the
    // booking belongs to the company chosen, not to the one signed in. Gives back the raw answer, or
    // nothing.
    static QCoro::Task<std::optional<QString>> saveStock(GlobalData session, QString entity, QString grossQty,
                                                         QString qty, QString bookingType, QString product,
                                                         QString unit);
    // The same with a given request id: a repeated id is booked once by the back office.
    static QCoro::Task<std::optional<QString>> saveStock(GlobalData session, QString comId, QString entity,
                                                         QString grossQty, QString qty, QString bookingType,
                                                         QString product, QString unit);
    // POS.ReadProduct 2.0 for the stock screen: the query with entity "0", in the session's company.
    static QCoro::Task<std::optional<QString>> searchProducts(GlobalData session, QString query);
    // An absent answer, or one whose text holds "<soap:fault", "<faultstring>" or "exception" (any case).
    static bool failed(const std::optional<QString> &answer);
};

} // namespace pos
