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
    tessaly::TSiteTree tree;
    // The window's item model over the tree, as the results page shows it.
    tessaly::TSiteTreeModel model{tree};
    QTreeView view;
    Fixture() {
        FillBigSiteTree(tree);
        view.setModel(&model);
        view.setHeaderHidden(true);
        view.setUniformRowHeights(true);
        view.resize(600, 400);
        view.show();
        QCoreApplication::processEvents();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ExpandAndCollapseAll(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.view.expandAll();
        QCoreApplication::processEvents();
        f.view.collapseAll();
        QCoreApplication::processEvents();
    }
    state.counters["items"] = double(f.tree.count());
}
BENCHMARK(BM_ExpandAndCollapseAll)->Unit(benchmark::kMillisecond);

void BM_ScrollExpandedTree(benchmark::State& state) {
    Fixture& f = fixture();
    f.view.expandAll();
    QScrollBar* bar = f.view.verticalScrollBar();
    int step = bar->maximum() / 50;
    for (auto _ : state) {
        // Fifty page jumps from top to bottom, each painted.
        for (int i = 0; i <= 50; ++i) {
            bar->setValue(i * step);
            f.view.viewport()->repaint();
        }
    }
}
BENCHMARK(BM_ScrollExpandedTree)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks(argc, argv);
}
