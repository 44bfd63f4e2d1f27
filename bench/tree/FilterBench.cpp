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

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct FilteredView {
    tessaly::TSiteTree Tree;
    tessaly::TSiteTreeModel Model{Tree};
    tessaly::TSiteTreeFilter Filter{Model};
    QTreeView View;
    FilteredView() {
        View.setModel(&Filter);
        View.sortByColumn(tessaly::TSiteTreeModel::ColTitle, Qt::AscendingOrder);
        View.setSortingEnabled(true);
        View.setUniformRowHeights(true);
        View.resize(800, 500);
        View.show();
        QCoreApplication::processEvents();
    }
    // Home / 2,000 sections / 49 pages each: 100,001 items. Returns the
    // milliseconds from the first item to the view's reset.
    double Fill() {
        const Clock::time_point start = Clock::now();
        FillBigSiteTree(Tree);
        QCoreApplication::processEvents();
        return MsSince(start);
    }
};

// The fastest of three builds, each into a fresh tree with its view.
double BuildMs() {
    static const double ms = [] {
        double best = 1e300;
        for (int i = 0; i < 3; ++i)
            best = std::min(best, FilteredView().Fill());
        return best;
    }();
    return ms;
}

FilteredView& Filled() {
    static const std::unique_ptr<FilteredView> v = [] {
        auto made = std::make_unique<FilteredView>();
        made->Fill();
        made->View.expandAll();
        QCoreApplication::processEvents();
        return made;
    }();
    return *v;
}

// Typing "section 199" and deleting it again, a key at a time.
std::vector<QString> Keystrokes() {
    const QString word = "section 199";
    std::vector<QString> texts;
    for (qsizetype n = 1; n <= word.size(); ++n)
        texts.push_back(word.left(n));
    for (qsizetype n = word.size() - 1; n >= 0; --n)
        texts.push_back(word.left(n));
    return texts;
}

void TypeAll(benchmark::State& state, bool expand) {
    FilteredView& v = Filled();
    const double build = BuildMs();
    const std::vector<QString> texts = Keystrokes();
    double total = 0, worst = 0;
    std::size_t keys = 0;
    for (auto _ : state) {
        for (const QString& t : texts) {
            const Clock::time_point start = Clock::now();
            v.Filter.SetFilterText(t);
            if (expand)
                v.View.expandAll();
            QCoreApplication::processEvents();
            const double ms = MsSince(start);
            total += ms;
            worst = std::max(worst, ms);
            ++keys;
        }
    }
    state.counters["items"] = double(v.Tree.Count());
    state.counters["build_ms"] = build;
    state.counters["key_ms"] = total / double(keys);
    state.counters["worst_key_ms"] = worst;
    state.counters["key_to_build"] = total / double(keys) / build;
    state.counters["worst_to_build"] = worst / build;
}

void BM_BuildTreeAndView(benchmark::State& state) {
    for (auto _ : state) {
        FilteredView v;
        benchmark::DoNotOptimize(v.Fill());
    }
}
BENCHMARK(BM_BuildTreeAndView)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FilterKeystrokes(benchmark::State& state) {
    TypeAll(state, false);
}
BENCHMARK(BM_FilterKeystrokes)->Unit(benchmark::kMillisecond)->Iterations(3);

// As the window does it: the folders above the matches open after each key.
void BM_FilterKeystrokesAndExpand(benchmark::State& state) {
    TypeAll(state, true);
}
BENCHMARK(BM_FilterKeystrokesAndExpand)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks(argc, argv);
}
