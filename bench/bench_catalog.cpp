// The workspace's article catalogue for a large layout (5000 articles, with pictures): reading the
// POS.XML answer into categories and articles (parseLayout + buildLayout; picture addresses are made
// safe when a page shows them), paging through every page of every category (ClassicPagination), and
// both together, against a plain pugixml parse of the same text. Two shapes: 50 families of 100
// articles and one family of 5000, each written plainly and entity-escaped inside the result element;
// and the read alone from 100 to 20,000 articles (families of 100), to show it grows as the parse does.
// Prints the timings, then each measure's ratio to the plain parse, and the read's time per article.

#include "answer_texts.h"
#include "ratio_table.h"
#include "workspace/classic_catalog_state.h"
#include "workspace/classic_layout_repository.h"
#include "workspace/classic_pagination.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <QString>

#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int articleCount = 5000;
const QString caminho = QStringLiteral("https://bo.example:8443/");

struct Shape
{
    const char *name;
    int families;
    int articles = articleCount;
};
constexpr Shape shapes[] = {{"50x100", 50}, {"1x5000", 1}};
// Layouts of growing size, in families of 100.
constexpr Shape growing[] = {{"100", 1, 100}, {"1000", 10, 1000}, {"5000", 50, 5000}, {"20000", 200, 20000}};

QString familias(int families, int articles = articleCount)
{
    const int perFamily = articles / families;
    QString xml = QStringLiteral("<Familias>");
    for (int f = 0; f < families; ++f) {
        xml +=
            QStringLiteral("<Codigo_Familia Codigo=\"%1\" Descricao=\"Família de teste %1 &amp; companhia\">").arg(f);
        for (int a = 0; a < perFamily; ++a) {
            const int n = f * perFamily + a;
            xml +=
                QStringLiteral("<Produto Codigo_Produto=\"REF%1\" Descricao_Produto=\"Artigo número %1 com descrição "
                               "longa\" Imagem=\"images/artigo %1.png\"/>")
                    .arg(n);
        }
        xml += QStringLiteral("</Codigo_Familia>");
    }
    return xml + QStringLiteral("</Familias>");
}

// Every page of every category of the article grid: the slots' items and the two page labels.
qint64 visitEveryPage(const pos::ClassicLayout &layout)
{
    constexpr int pageSize = pos::ClassicCatalogState::articlePageSize;
    qint64 sum = 0;
    for (const pos::ClassicCategory &category : layout.categories) {
        const QList<pos::ClassicArticle> articles = layout.articlesOf(category.code);
        const int pages = pos::ClassicPagination(int(articles.size()), pageSize, 0).pages();
        for (int page = 0; page < pages; ++page) {
            const pos::ClassicPagination pagination(int(articles.size()), pageSize, page);
            for (int slot = 0; slot < pageSize; ++slot) {
                if (const std::optional<int> item = pagination.item(slot)) {
                    sum += articles.at(*item).description.size();
                }
            }
            sum += pagination.label(0).size() + pagination.label(1).size();
        }
    }
    return sum;
}

pos::ClassicLayout read(const QString &text)
{
    return pos::ClassicLayoutRepository::buildLayout(pos::ClassicLayoutReader::parseLayout(text), {}, caminho);
}

void parseOnly(benchmark::State &state, const QString &text)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(pos::ClassicLayoutReader::parseLayout(text).constData());
    }
}

void readLayout(benchmark::State &state, const QString &text)
{
    for (auto _ : state) {
        const pos::ClassicLayout layout = read(text);
        benchmark::DoNotOptimize(layout.articles.constData());
    }
}

void pageThrough(benchmark::State &state, const QString &text)
{
    const pos::ClassicLayout layout = read(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(visitEveryPage(layout));
    }
}

void readAndPage(benchmark::State &state, const QString &text)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(visitEveryPage(read(text)));
    }
}


} // namespace

int main(int argc, char **argv)
{
    const char *measures[] = {"parseLayout", "read layout", "every page", "read layout + every page"};
    for (const Shape &shape : shapes) {
        for (bool escape : {false, true}) {
            const QString text = bench::mobAnswer(familias(shape.families), escape);
            const std::string suffix = std::string("/") + shape.name + (escape ? "/escaped" : "/plain");
            benchmark::RegisterBenchmark(("pugixml parse" + suffix).c_str(), bench::plainParse, text);
            benchmark::RegisterBenchmark((std::string(measures[0]) + suffix).c_str(), parseOnly, text);
            benchmark::RegisterBenchmark((std::string(measures[1]) + suffix).c_str(), readLayout, text);
            benchmark::RegisterBenchmark((std::string(measures[2]) + suffix).c_str(), pageThrough, text);
            benchmark::RegisterBenchmark((std::string(measures[3]) + suffix).c_str(), readAndPage, text);
        }
    }
    for (const Shape &shape : growing) {
        const QString text = bench::mobAnswer(familias(shape.families, shape.articles), false);
        const std::string suffix = std::string("/") + shape.name + "/plain";
        benchmark::RegisterBenchmark(("pugixml parse" + suffix).c_str(), bench::plainParse, text);
        benchmark::RegisterBenchmark((std::string(measures[1]) + suffix).c_str(), readLayout, text);
    }
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> shapeNames;
    for (const Shape &shape : shapes) {
        shapeNames.emplace_back(shape.name);
    }
    const std::map<std::string, double> times = bench::runAll();
    const std::string title =
        "Ratio to the plain pugixml parse of the same answer (" + std::to_string(articleCount) + " articles)";
    bench::printRatios(times, title.c_str(), "measure",
                       std::vector<std::string>(std::begin(measures), std::end(measures)), shapeNames);

    std::printf("\nRead layout by size (families of 100, plain): ratio to the plain parse, and CPU time per article\n");
    std::printf("%-10s %8s %12s\n", "articles", "ratio", "ns/article");
    for (const Shape &shape : growing) {
        const std::string suffix = std::string("/") + shape.name + "/plain";
        const auto base = times.find("pugixml parse" + suffix);
        const auto run = times.find(std::string(measures[1]) + suffix);
        if (base == times.end() || run == times.end()) {
            continue;
        }
        std::printf("%-10s %8.2f %12.1f\n", shape.name, run->second / base->second, run->second / shape.articles);
    }
    benchmark::Shutdown();
    return 0;
}
