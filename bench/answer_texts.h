#pragma once

// The answers the parsing benchmarks read, and their baseline: a plain pugixml parse of the same text.

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <QByteArray>
#include <QString>

namespace bench {

// The text with &, < and > written as entities, as a back office escapes a document it carries as text.
inline QString escapedText(QString text)
{
    return text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
}

// A Mob answer whose result element holds the inner document, written plainly or escaped.
inline QString mobAnswer(const QString &inner, bool escape)
{
    const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                                        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                                        "<MobResponse xmlns=\"https://quenda.invalid/backoffice/\"><MobResult>");
    const QString tail = QStringLiteral("</MobResult></MobResponse></soap:Body></soap:Envelope>");
    return head + (escape ? escapedText(inner) : inner) + tail;
}

// The baseline: pugixml parsing the text's UTF-8 as it is usually called.
inline void plainParse(benchmark::State &state, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size())));
    }
    state.SetBytesProcessed(state.iterations() * utf8.size());
}

} // namespace bench
