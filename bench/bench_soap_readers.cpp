// Each answer reader against a plain pugixml parse of the same text, for answers of about 2 KB,
// 100 KB and 10 MB (a NewDataSet of Table rows, written plainly or entity-escaped inside a result
// element). Prints the timings and then the ratio of every reader to the plain parse.
//
// An escaped answer is two documents: the answer, and the data set its result element carries as
// text. A reader has to parse both, while the plain parse reads the carried text as text only. A
// second table therefore relates every reader to a parse of both documents ("pugixml parse of the
// text and of its payload"; for a plain answer it is the plain parse itself).

#include "answer_texts.h"
#include "ratio_table.h"
#include "soap/classic_pos_repository.h"
#include "soap/entity_search_response.h"
#include "soap/pos_soap_rows.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <QString>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Size
{
    const char *name;
    int rows;
};
constexpr Size sizes[] = {{"2KB", 4}, {"100KB", 200}, {"10MB", 20000}};

QString dataSet(int rows)
{
    QString xml = QStringLiteral("<NewDataSet>");
    for (int i = 0; i < rows; ++i) {
        xml += QStringLiteral("<Table><Talao>%1</Talao><Mesa>%2</Mesa><Referencia>REF-%1</Referencia>"
                              "<Descricao>Artigo de teste número %1 com uma descrição longa &amp; acentuada</Descricao>"
                              "<Quantidade>%3,000</Quantidade><Preco>12,50</Preco><Total>%4,50</Total>"
                              "<Taxa>23</Taxa><Estado>Aberto</Estado><Utilizador>operador</Utilizador>"
                              "<Observacoes>Sem observações para esta linha do talão em curso</Observacoes>"
                              "<Data>2025-03-05T14:03:09</Data><Familia>Bebidas</Familia></Table>")
                   .arg(i)
                   .arg(i % 40)
                   .arg(i % 7 + 1)
                   .arg(i % 90);
    }
    return xml + QStringLiteral("</NewDataSet>");
}

// The answer and then the data set its result element carries, the latter parsed where the first
// parse left it (pugixml owns that copy, and nothing reads it again), as the readers do.
void twoParses(benchmark::State &state, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()));
        const pugi::xml_node result = doc.document_element().first_element_by_path("soap:Body/MobResponse/MobResult");
        char *payload = const_cast<char *>(result.child_value());
        pugi::xml_document carried;
        benchmark::DoNotOptimize(carried.load_buffer_inplace(payload, std::strlen(payload)));
    }
    state.SetBytesProcessed(state.iterations() * utf8.size());
}

template<typename Read> void reader(benchmark::State &state, const QString &text, Read read)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(read(text));
    }
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

} // namespace

int main(int argc, char **argv)
{
    constexpr const char *bothParses = "pugixml parse of the text and of its payload";
    const char *readers[] = {"readPosSoapRows", "ClassicPosRepository::rows", "entitySearchRows", "requireNoFault"};
    for (const Size &size : sizes) {
        for (bool escape : {false, true}) {
            const QString text = bench::mobAnswer(dataSet(size.rows), escape);
            const std::string suffix = std::string("/") + size.name + (escape ? "/escaped" : "/plain");
            benchmark::RegisterBenchmark(("pugixml parse" + suffix).c_str(), bench::plainParse, text);
            benchmark::RegisterBenchmark((std::string(bothParses) + suffix).c_str(), escape ? twoParses : bench::plainParse,
                                         text);
            benchmark::RegisterBenchmark(("readPosSoapRows" + suffix).c_str(), [text](benchmark::State &s) {
                reader(s, text, [](const QString &t) { return pos::readPosSoapRows(t); });
            });
            benchmark::RegisterBenchmark(("ClassicPosRepository::rows" + suffix).c_str(), [text](benchmark::State &s) {
                reader(s, text, [](const QString &t) { return pos::ClassicPosRepository::rows(t); });
            });
            benchmark::RegisterBenchmark(("entitySearchRows" + suffix).c_str(), [text](benchmark::State &s) {
                reader(s, text, [](const QString &t) { return pos::entitySearchRows(t); });
            });
            benchmark::RegisterBenchmark(("requireNoFault" + suffix).c_str(), [text](benchmark::State &s) {
                reader(s, text, [](const QString &t) {
                    pos::ClassicPosRepository::requireNoFault(t);
                    return 0;
                });
            });
        }
    }
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> sizeNames;
    for (const Size &size : sizes) {
        sizeNames.emplace_back(size.name);
    }
    const std::vector<std::string> measures(std::begin(readers), std::end(readers));
    const std::map<std::string, double> times = bench::runAll();
    bench::printRatios(times, "Ratio of each reader to the plain pugixml parse of the same text", "reader", measures,
                       sizeNames);
    bench::printRatios(times, "Ratio of each reader to the pugixml parses of the text and of its payload", "reader",
                       measures, sizeNames, bothParses);
    benchmark::Shutdown();
    return 0;
}
