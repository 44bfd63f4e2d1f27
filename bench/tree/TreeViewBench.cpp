// The results tree with 100,000 items: expanding, collapsing and scrolling
// the real view offscreen.
#include "BigSiteTree.h"
#include "SiteTree.h"
#include "SiteTreeModel.h"

#include <QApplication>
#include <QScrollBar>
#include <QTreeView>
#include <benchmark/benchmark.h>

namespace {

struct Fixture {
    tessaly::TSiteTree Tree;
    // The window's item model over the tree, as the results page shows it.
    tessaly::TSiteTreeModel Model{Tree};
    QTreeView View;
    Fixture() {
        FillBigSiteTree(Tree);
        View.setModel(&Model);
        View.setHeaderHidden(true);
        View.setUniformRowHeights(true);
        View.resize(600, 400);
        View.show();
        QCoreApplication::processEvents();
    }
};

Fixture& SharedFixture() {
    static Fixture f;
    return f;
}

void BM_ExpandAndCollapseAll(benchmark::State& state) {
    Fixture& f = SharedFixture();
    for (auto _ : state) {
        f.View.expandAll();
        QCoreApplication::processEvents();
        f.View.collapseAll();
        QCoreApplication::processEvents();
    }
    state.counters["items"] = double(f.Tree.Count());
}
BENCHMARK(BM_ExpandAndCollapseAll)->Unit(benchmark::kMillisecond);

void BM_ScrollExpandedTree(benchmark::State& state) {
    Fixture& f = SharedFixture();
    f.View.expandAll();
    QScrollBar* bar = f.View.verticalScrollBar();
    int step = bar->maximum() / 50;
    for (auto _ : state) {
        // Fifty page jumps from top to bottom, each painted.
        for (int i = 0; i <= 50; ++i) {
            bar->setValue(i * step);
            f.View.viewport()->repaint();
        }
    }
}
BENCHMARK(BM_ScrollExpandedTree)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks(argc, argv);
}
