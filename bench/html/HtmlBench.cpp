// Link and title extraction over generated pages: Tessaly's streaming parser
// with its plug-ins against libxml2 (htmlReadMemory, then every a/@href and the
// title), both run in the same process over the same bytes.
#include "HtmlCharSetPlugin.h"
#include "HtmlLinksPlugin.h"
#include "HtmlParser.h"
#include "HtmlTitlePlugin.h"

#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

using namespace tessaly::html;

// The global operator new and delete below are built on malloc and free. GCC,
// seeing free inside operator delete once CountedFree is inlined there, takes
// it for a mismatched pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

// Heap accounting for the memory counters: every C++ allocation, and libxml2's
// through xmlMemSetup, carries its size in a header.
std::atomic<size_t> gLiveBytes{0};
// The highest value gLiveBytes has reached since a THeapWatch last reset it. Only CountedAlloc
// raises it, and frees never lower it.
std::atomic<size_t> gPeakBytes{0};
// Size of the prefix that holds each block's requested size. Using alignof(max_align_t) keeps the
// pointer handed out as aligned as the one malloc returned.
constexpr size_t kHeader = alignof(std::max_align_t);

// Mallocs the size plus the header and stores the requested size at the block's start. It then
// adds that size to the live count and raises the peak if needed. On failure it returns nullptr
// and leaves both counters untouched.
void* CountedAlloc(size_t size) {
    auto* block = static_cast<char*>(std::malloc(size + kHeader));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    size_t live = gLiveBytes += size;
    // On failure, compare_exchange_weak reloads peak, and the loop exits as soon as another thread
    // has stored a peak of at least live. Example: live 500 and peak 400 stores 500; live 300 and
    // peak 400 stores nothing.
    for (size_t peak = gPeakBytes; live > peak && !gPeakBytes.compare_exchange_weak(peak, live);) {
    }
    return block + kHeader;
}

// Reads the size back from the header, so it may only be given pointers that came from
// CountedAlloc. Null is ignored, as free would ignore it.
void CountedFree(void* p) {
    if (!p)
        return;
    char* block = static_cast<char*>(p) - kHeader;
    size_t size;
    std::memcpy(&size, block, sizeof size);
    gLiveBytes -= size;
    std::free(block);
}

// Always allocates a new block and copies min(old, size) bytes into it; nothing grows in place.
// Both blocks are counted until the old one is freed, so growing 100 bytes to 300 lifts the peak
// by 300. If the allocation fails, p stays valid and counted.
void* CountedRealloc(void* p, size_t size) {
    if (!p)
        return CountedAlloc(size);
    char* block = static_cast<char*>(p) - kHeader;
    size_t old;
    std::memcpy(&old, block, sizeof old);
    void* fresh = CountedAlloc(size);
    if (fresh) {
        std::memcpy(fresh, p, old < size ? old : size);
        CountedFree(p);
    }
    return fresh;
}

// The terminator is counted too: "ab" allocates 3 bytes.
char* CountedStrdup(const char* s) {
    size_t n = std::strlen(s) + 1;
    auto* copy = static_cast<char*>(CountedAlloc(n));
    if (copy)
        std::memcpy(copy, s, n);
    return copy;
}

// Peak heap growth over the live bytes at the start of a measurement.
struct THeapWatch {
    // The default initializer runs before the constructor body, so the peak is reset to the live
    // bytes at construction. After that the peak only rises, which keeps Growth from going
    // negative.
    size_t Base = gLiveBytes;
    THeapWatch() { gPeakBytes = Base; }
    double Growth() const { return static_cast<double>(gPeakBytes - Base); }
};

// A page of about targetSize bytes: a head with title, META and a script,
// then sections of paragraphs with links, images, comments and scripts.
std::string MakePage(size_t targetSize, unsigned seed) {
    // Fixed seeds make each page identical in every run and the same for both parsers.
    std::mt19937 random(seed);
    std::string page = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
                       "<html><head>\n<meta http-equiv=\"Content-Type\" "
                       "content=\"text/html; charset=iso-8859-1\">\n"
                       "<title>Generated page &amp; benchmark</title>\n"
                       "<link rel=\"stylesheet\" href=\"/css/site.css\">\n"
                       "<script type=\"text/javascript\"><!--\nfunction go(u) { "
                       "if (u != '') { window.location = u; } }\n//--></script>\n"
                       "</head>\n<body bgcolor=\"#ffffff\">\n";
    int n = 0;
    // Whole blocks are appended until the target is reached, so a page overshoots it by less than
    // one block.
    while (page.size() < targetSize) {
        ++n;
        // Cases 0, 1 and 2 each come up one time in eight; the remaining five in eight are
        // paragraphs with two links each. The anchors in case 0 sit inside a comment and those in
        // case 1 inside script text.
        switch (random() % 8) {
        case 0:
            page += "<!-- section " + std::to_string(n) +
                    ": <a href=\"hidden.html\">not a link</a> -->\n";
            break;
        case 1:
            page += "<script>document.write('<a href=\"js" + std::to_string(n) +
                    ".html\">x</a>'); var i = " + std::to_string(n) + " / 2; // note\n</script>\n";
            break;
        case 2:
            page += "<table width=\"100%\"><tr><td class=cell><img src=\"/img/p" +
                    std::to_string(n) + ".gif\" alt='picture " + std::to_string(n) +
                    "' width=10 height=10></td></tr></table>\n";
            break;
        default:
            // One link is a lowercase href in double quotes with an &amp; in its query; the other
            // is an uppercase A HREF in single quotes.
            page += "<p class=\"text\">Lorem ipsum dolor sit amet, consectetur adipiscing "
                    "elit &ndash; <a href=\"/docs/page" +
                    std::to_string(n) + ".html?id=" + std::to_string(random() % 1000) +
                    "&amp;s=2\" title=\"Page " + std::to_string(n) + "\">page " +
                    std::to_string(n) + "</a> and <A HREF='../up/" + std::to_string(n) +
                    ".htm'>more</A> sed do eiusmod tempor.</p>\n";
        }
    }
    page += "</body></html>\n";
    return page;
}

// Function-local statics build each page once, on first use, outside any timed loop.
const std::string& SmallPage() {
    static const std::string page = MakePage(6 * 1024, 1);
    return page;
}

const std::string& LargePage() {
    static const std::string page = MakePage(1024 * 1024, 2);
    return page;
}

// 0 picks the page of about 6 KB; any other value picks the one of about 1 MB.
const std::string& PageOf(int64_t which) {
    return which == 0 ? SmallPage() : LargePage();
}

void BM_Tessaly(benchmark::State& state) {
    const std::string& page = PageOf(state.range(0));
    THtmlParser parser;
    THtmlLinksPlugin links;
    THtmlTitlePlugin title;
    THtmlCharSetPlugin charSet;
    links.SetHtmlParser(&parser);
    title.SetHtmlParser(&parser);
    charSet.SetHtmlParser(&parser);
    links.Link_A_href = true;
    links.BASE_href = true;
    std::vector<std::u16string> found;
    // Copies every link into found inside the timed loop, so the cost of keeping the links is part
    // of the measure.
    links.OnLink = [&](THtmlLinksPlugin&, std::u16string& link, bool&, bool&) {
        found.push_back(link);
    };
    size_t linkCount = 0;
    for (auto _ : state) {
        // clear keeps the vector's capacity, so later iterations do not grow it again.
        found.clear();
        parser.SetSource(page);
        parser.Reset();
        parser.ParseAll();
        parser.ReleaseSource();
        // Keeps the title plug-in's result in use, so the title work counts toward the timing.
        benchmark::DoNotOptimize(title.Title().data());
        linkCount = found.size();
    }
    // Iterations times page size lets the report show throughput in bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["links"] = static_cast<double>(linkCount);
}

// Peak heap growth of one parse, links counted but not kept, so that only the
// parser's own memory shows.
void BM_TessalyHeap(benchmark::State& state) {
    const std::string& page = PageOf(state.range(0));
    THtmlParser parser;
    THtmlLinksPlugin links;
    THtmlTitlePlugin title;
    links.SetHtmlParser(&parser);
    title.SetHtmlParser(&parser);
    links.Link_A_href = true;
    size_t count = 0;
    links.OnLink = [&](THtmlLinksPlugin&, std::u16string&, bool&, bool&) { ++count; };
    double growth = 0;
    for (auto _ : state) {
        // Each iteration resets the peak, so the counter reports the last parse alone.
        THeapWatch watch;
        parser.SetSource(page);
        parser.Reset();
        parser.ParseAll();
        parser.ReleaseSource();
        growth = watch.Growth();
    }
    state.counters["heap_peak"] = growth;
    // count adds up over every iteration; dividing by iterations (integer division) gives the
    // links of one parse.
    state.counters["links"] = static_cast<double>(count / state.iterations());
}

// Pre-order walk that follows children, next and parent pointers. Past the root element it climbs
// to the document node, whose parent is null, and that ends the walk.
void CollectLinks(xmlNode* node, std::vector<std::string>& found, std::string& title) {
    // Iterative walk: the 1 MB page nests deeply enough under recovery that
    // recursion is best avoided.
    while (node) {
        if (node->type == XML_ELEMENT_NODE) {
            const char* name = reinterpret_cast<const char*>(node->name);
            // Only an element named exactly "a" matches. libxml2's HTML parser lowercases tag
            // names, so the uppercase A HREF links match as well.
            if (name[0] == 'a' && name[1] == 0) {
                if (xmlChar* href = xmlGetProp(node, BAD_CAST "href")) {
                    found.emplace_back(reinterpret_cast<const char*>(href));
                    xmlFree(href);
                }
            } else if (title.empty() && std::string_view(name) == "title") {
                if (xmlChar* text = xmlNodeGetContent(node)) {
                    title = reinterpret_cast<const char*>(text);
                    xmlFree(text);
                }
            }
            if (node->children) {
                node = node->children;
                continue;
            }
        }
        // Climbs to the nearest ancestor that has a next sibling.
        while (node && !node->next)
            node = node->parent;
        if (node)
            node = node->next;
    }
}

void BM_LibXml2(benchmark::State& state) {
    const std::string& page = PageOf(state.range(0));
    std::vector<std::string> found;
    std::string title;
    size_t linkCount = 0;
    double growth = 0;
    for (auto _ : state) {
        found.clear();
        title.clear();
        // The watch starts before the parse, so the growth covers the whole tree plus the
        // collected strings. It is read before xmlFreeDoc frees the tree.
        THeapWatch watch;
        htmlDocPtr doc = htmlReadMemory(
            page.data(), static_cast<int>(page.size()), "http://www.example.com/", nullptr,
            HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        // When parsing fails, found stays empty and growth keeps its previous value.
        if (doc) {
            CollectLinks(xmlDocGetRootElement(doc), found, title);
            growth = watch.Growth();
            xmlFreeDoc(doc);
        }
        benchmark::DoNotOptimize(title.data());
        linkCount = found.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["links"] = static_cast<double>(linkCount);
    state.counters["heap_peak"] = growth;
}

} // namespace

// Replacing global new sends every C++ allocation (parser, strings, vectors) through the counters;
// a null result throws bad_alloc.
void* operator new(size_t size) {
    if (void* p = CountedAlloc(size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    CountedFree(p);
}
// The size argument is ignored; the header already holds the size.
void operator delete(void* p, size_t) noexcept {
    CountedFree(p);
}

// Each benchmark runs on the small page (large:0) and the large page (large:1).
BENCHMARK(BM_Tessaly)->Arg(0)->Arg(1)->ArgName("large");
BENCHMARK(BM_LibXml2)->Arg(0)->Arg(1)->ArgName("large");
BENCHMARK(BM_TessalyHeap)->Arg(0)->Arg(1)->ArgName("large");

int main(int argc, char** argv) {
    // Installed before xmlInitParser, so every allocation libxml2 makes from initialisation on is
    // counted and freed through the matching function. The arguments go in the order free, malloc,
    // realloc, strdup.
    xmlMemSetup(CountedFree, CountedAlloc, CountedRealloc, CountedStrdup);
    xmlInitParser();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after all benchmarks, once libxml2 is no longer used.
    xmlCleanupParser();
    return 0;
}
