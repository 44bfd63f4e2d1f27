// The results tree's filter box on 100,000 items: one keystroke's filtering
// against building the tree's model, measured in the same run. The view is
// the window's: a tree view over the filtering, sorting model over the item
// model.
#include "BigSiteTree.h"
#include "SiteTreeFilter.h"
#include "SiteTreeModel.h"

#include <QApplication>
#include <QTreeView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct View {
    tessaly::TSiteTree tree;
    tessaly::TSiteTreeModel model{tree};
    tessaly::TSiteTreeFilter filter{model};
    QTreeView view;
    View() {
        view.setModel(&filter);
        view.sortByColumn(tessaly::TSiteTreeModel::ColTitle, Qt::AscendingOrder);
        view.setSortingEnabled(true);
        view.setUniformRowHeights(true);
        view.resize(800, 500);
        view.show();
        QCoreApplication::processEvents();
    }
    // Home / 2,000 sections / 49 pages each: 100,001 items. Returns the
    // milliseconds from the first item to the view's reset.
    double fill() {
        const Clock::time_point start = Clock::now();
        FillBigSiteTree(tree);
        QCoreApplication::processEvents();
        return msSince(start);
    }
};

// The fastest of three builds, each into a fresh tree with its view.
double buildMs() {
    static const double ms = [] {
        double best = 1e300;
        for (int i = 0; i < 3; ++i)
            best = std::min(best, View().fill());
        return best;
    }();
    return ms;
}

View& filled() {
    static const std::unique_ptr<View> v = [] {
        auto made = std::make_unique<View>();
        made->fill();
        made->view.expandAll();
        QCoreApplication::processEvents();
        return made;
    }();
    return *v;
}

// Typing "section 199" and deleting it again, a key at a time.
std::vector<QString> keystrokes() {
    const QString word = "section 199";
    std::vector<QString> texts;
    for (qsizetype n = 1; n <= word.size(); ++n)
        texts.push_back(word.left(n));
    for (qsizetype n = word.size() - 1; n >= 0; --n)
        texts.push_back(word.left(n));
    return texts;
}

void typeAll(benchmark::State& state, bool expand) {
    View& v = filled();
    const double build = buildMs();
    const std::vector<QString> texts = keystrokes();
    double total = 0, worst = 0;
    std::size_t keys = 0;
    for (auto _ : state) {
        for (const QString& t : texts) {
            const Clock::time_point start = Clock::now();
            v.filter.setFilterText(t);
            if (expand)
                v.view.expandAll();
            QCoreApplication::processEvents();
            const double ms = msSince(start);
            total += ms;
            worst = std::max(worst, ms);
            ++keys;
        }
    }
    state.counters["items"] = double(v.tree.count());
    state.counters["build_ms"] = build;
    state.counters["key_ms"] = total / double(keys);
    state.counters["worst_key_ms"] = worst;
    state.counters["key_to_build"] = total / double(keys) / build;
    state.counters["worst_to_build"] = worst / build;
}

void BM_BuildTreeAndView(benchmark::State& state) {
    for (auto _ : state) {
        View v;
        benchmark::DoNotOptimize(v.fill());
    }
}
BENCHMARK(BM_BuildTreeAndView)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FilterKeystrokes(benchmark::State& state) {
    typeAll(state, false);
}
BENCHMARK(BM_FilterKeystrokes)->Unit(benchmark::kMillisecond)->Iterations(3);

// As the window does it: the folders above the matches open after each key.
void BM_FilterKeystrokesAndExpand(benchmark::State& state) {
    typeAll(state, true);
}
BENCHMARK(BM_FilterKeystrokesAndExpand)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks(argc, argv);
}
