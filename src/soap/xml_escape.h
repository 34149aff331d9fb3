#pragma once

#include <QString>
#include <QStringView>

namespace pos {

// Five-entity escaping for values written between tags or inside double-quoted attributes:
// & < > " ' become &amp; &lt; &gt; &quot; &apos;.
QString xmlEscape(QStringView text);

// Text-node escaping used by the compact request family: "<", "&" and the sequence "]]>" are
// escaped, and the C0/C1 control characters other than tab, line feed, carriage return and
// U+0085 become hexadecimal character references. ">" and both quotes stay as they are.
QString xmlTextEscape(QStringView text);

// True for a name that can be written as an XML element or attribute name without changing the
// structure of the document: ASCII letters, digits, "_", "-", "." (not first), no prefix.
bool isSafeXmlName(QStringView name);

} // namespace pos
