#pragma once

#include <QString>

namespace pos {

// Preferences of the back-office protocol.
struct SoapSettings
{
    static constexpr const char *namespaceUriKey = "pos.soap.namespace_uri";

    // The service namespace URI: the default namespace of the Mob, SX and Access elements and the
    // prefix of every SOAPAction header. An absolute http(s) URI ending in "/"; a stored value that
    // is not one (or holds characters that do not belong in a URI) is ignored for the default.
    static QString namespaceUri();
    static QString defaultNamespaceUri();
};

} // namespace pos
