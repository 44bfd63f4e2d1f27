#pragma once
// What the results tree's benchmarks share: a site of 100,001 items (home,
// 2,000 sections of 49 pages, each with a title and an address) and a main
// that runs the benchmarks with a widget application on the offscreen
// platform.
#include "SiteTree.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <string>

inline void FillBigSiteTree(tessaly::TSiteTree& tree) {
    tree.BeginBulk();
    tessaly::TDataRec home;
    home.LinkText = "Home";
    home.LinkURL = "http://www.example.com/";
    auto* root = tree.AddItem(nullptr, home, tessaly::iconFolder);
    for (int f = 0; f < 2000; ++f) {
        tessaly::TDataRec folder;
        folder.LinkText = "Section " + std::to_string(f);
        folder.LinkURL = "http://www.example.com/section-" + std::to_string(f) + "/";
        auto* node = tree.AddItem(root, folder, tessaly::iconFolder);
        for (int p = 0; p < 49; ++p) {
            tessaly::TDataRec page;
            page.LinkText = "Page " + std::to_string(p) + " of section " + std::to_string(f);
            page.LinkURL = folder.LinkURL + "page-" + std::to_string(p) + ".html";
            tree.AddItem(node, page, tessaly::iconPage);
        }
    }
    tree.EndBulk();
}

inline int RunOffscreenBenchmarks(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
