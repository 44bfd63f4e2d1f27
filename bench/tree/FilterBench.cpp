// The results tree's filter box on 100,000 items: one keystroke's filtering
// against building the tree's model, measured in the same run. The view is
// the window's: a tree view over the filtering, sorting model over the item
// model, and a keystroke does what the window's filter box does.
#include "BigSiteTree.h"
#include "FilteredTreeView.h"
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

// Painting is the same few rows whatever the tree's size, and on a machine
// without a graphics card it is a few milliseconds a frame, more than the
// filtering itself. So the view is measured both ways: with its updates off
// (the model and the view's layout only, for the build and for a keystroke
// alike) and painting each frame.
struct FilteredView {
    tessaly::TSiteTree Tree;
    tessaly::TSiteTreeModel Model{Tree};
    tessaly::TSiteTreeFilter Filter{Model};
    QTreeView View;
    explicit FilteredView(bool paint) {
        View.setModel(&Filter);
        View.sortByColumn(tessaly::TSiteTreeModel::ColTitle, Qt::AscendingOrder);
        View.setSortingEnabled(true);
        View.setUniformRowHeights(true);
        View.resize(800, 500);
        View.show();
        QCoreApplication::processEvents();
        View.setUpdatesEnabled(paint);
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
double BuildMs(bool paint) {
    static double ms[2] = {0, 0};
    if (ms[paint] == 0) {
        double best = 1e300;
        for (int i = 0; i < 3; ++i)
            best = std::min(best, FilteredView(paint).Fill());
        ms[paint] = best;
    }
    return ms[paint];
}

// A filled tree with every folder open, as after a search, and the filter
// prepared as the filter box prepares it when it takes the focus. prepareMs
// is what the preparing took.
FilteredView& Filled(bool paint, double& prepareMs) {
    static std::unique_ptr<FilteredView> views[2];
    static double prepared[2] = {0, 0};
    if (!views[paint]) {
        views[paint] = std::make_unique<FilteredView>(paint);
        views[paint]->Fill();
        views[paint]->View.expandAll();
        QCoreApplication::processEvents();
        const Clock::time_point start = Clock::now();
        views[paint]->Filter.Prepare();
        prepared[paint] = MsSince(start);
    }
    prepareMs = prepared[paint];
    return *views[paint];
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

void TypeAll(benchmark::State& state, bool paint) {
    double prepare = 0;
    FilteredView& v = Filled(paint, prepare);
    const double build = BuildMs(paint);
    const std::vector<QString> texts = Keystrokes();
    double total = 0, worst = 0;
    std::size_t keys = 0;
    for (auto _ : state) {
        for (const QString& t : texts) {
            const Clock::time_point start = Clock::now();
            tessaly::ShowFilteredTree(v.View, v.Filter, t);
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
    state.counters["prepare_ms"] = prepare;
}

void BM_FilterKeystrokes(benchmark::State& state) {
    TypeAll(state, false);
}
BENCHMARK(BM_FilterKeystrokes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FilterKeystrokesPainted(benchmark::State& state) {
    TypeAll(state, true);
}
BENCHMARK(BM_FilterKeystrokesPainted)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildTreeAndView(benchmark::State& state) {
    for (auto _ : state) {
        FilteredView v(true);
        benchmark::DoNotOptimize(v.Fill());
    }
}
BENCHMARK(BM_BuildTreeAndView)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks(argc, argv);
}
