// The history screen's work when its answer arrives and on every keystroke of its search, for the 50
// documents the back office lists: reading the answer, and reading it plus building the cards the list
// shows, each against a plain pugixml parse of the same answer; one search keystroke over the cards.
// Prints the timings, the ratios to the parse, and each measure against a 60 Hz frame (16.7 ms).

#include "answer_texts.h"
#include "ratio_table.h"
#include "history/pos_history_document.h"
#include "history/pos_history_screen_state.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <map>
#include <string>

namespace {

QString historyAnswer(int documents)
{
    QString xml = QStringLiteral("<NewDataSet>");
    for (int i = documents; i > 0; --i) {
        xml += QStringLiteral("<Table><Talao>%1</Talao><Tipo_Documento>%2</Tipo_Documento><Serie>A</Serie>"
                              "<Numero_Documento>%3</Numero_Documento><uNike>%2 A/%3</uNike>"
                              "<Data_Talao>2026-12-14T%4:%5:00</Data_Talao><Valor_Total>%6.50</Valor_Total>"
                              "<Valor_Liquido>%6.00</Valor_Liquido><Valor_Impostos>0.50</Valor_Impostos>"
                              "<Valor_Descontos>0.00</Valor_Descontos><Valor_Pago>%6.50</Valor_Pago>"
                              "<Payment_Type>N</Payment_Type><Taxa_Servico>0.00</Taxa_Servico>"
                              "<Nome>%7</Nome><Contribuinte>%8</Contribuinte><Mesa>%9</Mesa>"
                              "<Documento_Origem></Documento_Origem><Motivo></Motivo></Table>")
                   .arg(1000 + i)
                   .arg(i % 3 == 0 ? QStringLiteral("FR") : QStringLiteral("FS"))
                   .arg(i)
                   .arg(10 + i % 12, 2, 10, QLatin1Char('0'))
                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                   .arg(i * 3)
                   .arg(i % 3 == 0 ? QStringLiteral("Padaria Central, Lda.") : QStringLiteral("Consumidor final"))
                   .arg(i % 3 == 0 ? QStringLiteral("501964843") : QStringLiteral("999999990"))
                   .arg(i % 20 + 1);
    }
    return bench::mobAnswer(xml + QStringLiteral("</NewDataSet>"), false);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString answer = historyAnswer(50);

    benchmark::RegisterBenchmark("pugixml parse", bench::plainParse, answer);
    benchmark::RegisterBenchmark("parseHistory", [answer](benchmark::State &state) {
        for (auto _ : state) {
            benchmark::DoNotOptimize(pos::PosHistoryReader::parseHistory(answer));
        }
    });
    benchmark::RegisterBenchmark("answer to cards", [answer](benchmark::State &state) {
        for (auto _ : state) {
            pos::PosHistoryScreenState screen;
            screen.setDocuments(pos::PosHistoryReader::parseHistory(answer));
            benchmark::DoNotOptimize(screen.cards());
        }
    });
    benchmark::RegisterBenchmark("search keystroke", [answer](benchmark::State &state) {
        pos::PosHistoryScreenState screen;
        screen.setDocuments(pos::PosHistoryReader::parseHistory(answer));
        bool longer = false;
        for (auto _ : state) {
            // Typing one more character, then taking it back: each is one keystroke.
            screen.setSearchText(longer ? QStringLiteral("fs a-1") : QStringLiteral("fs a-"));
            longer = !longer;
            benchmark::DoNotOptimize(screen.cards());
        }
    });

    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::map<std::string, double> &times = reporter.times; // nanoseconds of CPU per iteration
    const double parse = times.count("pugixml parse") ? times.at("pugixml parse") : 0;
    std::printf("\n%-20s %14s %16s\n", "measure", "ratio to parse", "share of a frame");
    for (const char *measure : {"parseHistory", "answer to cards", "search keystroke"}) {
        if (!times.count(measure) || parse <= 0) {
            continue;
        }
        std::printf("%-20s %14.2f %15.2f%%\n", measure, times.at(measure) / parse,
                    100.0 * times.at(measure) / 16.7e6);
    }
    benchmark::Shutdown();
    return 0;
}
