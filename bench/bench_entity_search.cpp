// The customer search's work when an answer of 200 customers arrives: reading the rows as maps and
// building the list entries, against a plain pugixml parse of the same answer; prints the ratios and
// each measure as a share of a 60 Hz frame (16.7 ms).

#include "answer_texts.h"
#include "entities/pos_entity_search_state.h"
#include "ratio_table.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Each row carries an escaped ampersand in the name, so reading must decode entities. For i = 3
// the row has Contribuinte 510000111 and Codigo_Postal 4050-003.
QString customers(int count)
{
    QString xml = QStringLiteral("<NewDataSet>");
    for (int i = 1; i <= count; ++i) {
        xml += QStringLiteral("<Table><Entidade>%1</Entidade><Nome>Cliente número %1 &amp; Filhos, Lda.</Nome>"
                              "<Contribuinte>5%2</Contribuinte><Pais>PT</Pais><Morada>Rua da Ribeira, %1</Morada>"
                              "<Localidade>Porto</Localidade><Codigo_Postal>4050-%3</Codigo_Postal>"
                              "<Telefone>22%2</Telefone><Email>cliente%1@example.pt</Email></Table>")
                   .arg(i)
                   .arg(10000000 + i * 37)
                   .arg(i % 1000, 3, 10, QLatin1Char('0'));
    }
    // Written plainly, not escaped, inside the result element.
    return bench::mobAnswer(xml + QStringLiteral("</NewDataSet>"), false);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString answer = customers(200);

    // The baseline parses the same text as the two measures.
    benchmark::RegisterBenchmark("pugixml parse", bench::plainParse, answer);
    // The lambda holds its own copy of the answer, since the benchmark runs after main's locals
    // are set up.
    benchmark::RegisterBenchmark("maps", [answer](benchmark::State &state) {
        for (auto _ : state) {
            benchmark::DoNotOptimize(pos::PosEntitySearchScreenState::maps(answer, true));
        }
    });
    benchmark::RegisterBenchmark("answer to list", [answer](benchmark::State &state) {
        pos::PosEntitySearchScreenState screen;
        for (auto _ : state) {
            const QList<pos::EntityRowMap> rows = pos::PosEntitySearchScreenState::maps(answer, true);
            QVariantList entries;
            entries.reserve(rows.size());
            for (const pos::EntityRowMap &row : rows) {
                // Builds the list entries from the name and tax number of each row.
                entries.append(QVariantMap{{QStringLiteral("title"), row.value(QStringLiteral("Nome"))},
                                           {QStringLiteral("subtitle"), row.value(QStringLiteral("Contribuinte"))}});
            }
            benchmark::DoNotOptimize(entries);
        }
    });

    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::map<std::string, double> &times = reporter.times;
    // A baseline that did not run leaves parse at 0, and no ratios are printed.
    const double parse = times.count("pugixml parse") ? times.at("pugixml parse") : 0;
    std::printf("\n%-16s %14s %16s\n", "measure", "ratio to parse", "share of a frame");
    for (const char *measure : {"maps", "answer to list"}) {
        if (times.count(measure) && parse > 0) {
            // The division by 16.7e6 takes the reporter's times as nanoseconds and gives the share
            // of one 60 Hz frame.
            std::printf("%-16s %14.2f %15.2f%%\n", measure, times.at(measure) / parse, 100.0 * times.at(measure) / 16.7e6);
        }
    }
    benchmark::Shutdown();
    return 0;
}
