#pragma once

#include <QString>

namespace pos {

// The final consumer: the customer of a sale to nobody in particular. Every rule about its numbers
// and codes lives here; the screens, the close, the documents and the tax-number checks ask these.
namespace finalConsumer {

// The Portuguese final consumer's tax number, as documents carry it.
inline constexpr char16_t officialNumber[] = u"999999990";
// The back office's entity code of the final consumer.
inline constexpr char16_t entityCode[] = u"99999990";

// A Portuguese tax number (nine digits, normalised) that is the final consumer's: 999999990 or
// 999999999. Valid without a check digit and without asking VIES.
bool isPortugueseNumber(const QString &digits);
// A normalised tax number typed on the payment screen that asks for no customer check: the two
// Portuguese numbers or the entity code 99999990.
bool isTypedNumber(const QString &normalized);
// A tax number that names nobody, compared in upper case without blanks, ".", "-" and "/": the
// Portuguese numbers with or without "PT", 99999990 and 11111111111.
bool isPlaceholderNumber(const QString &text);
// A tax number whose digits (every other character dropped) are those of the final consumer:
// 999999990, 999999999, 99999990 or 11111111111. A document shows no tax number for it.
bool hasPlaceholderDigits(const QString &text);
// Whether a tax number's digits are exactly the official number (a document then names the
// customer "Consumidor final").
bool hasOfficialDigits(const QString &text);
// The name of the final consumer: a customer of a ticket without a name of its own carries it, and it
// reaches the fiscal document, so it is Portuguese in every interface language.
inline constexpr char16_t name[] = u"Consumidor final";
// That name, in any case.
bool isName(const QString &text);
// An entity code that names no customer of its own: blank, "0" or 99999990 (the back office
// writes any of them for a ticket without a customer).
bool isEntityCode(const QString &code);
// A registered customer code: a whole number of at least 1 that is not the final consumer's.
bool isRegisteredCustomerCode(const QString &code);

} // namespace finalConsumer

} // namespace pos
