#!/usr/bin/env bash
# "tessaly map" over a generated local site of a million pages (titles off:
# the pages are named by their file names) against the same job done by
# peers, in the same run (hyperfine): find listing the pages into npm's
# "sitemap --index" (installed into WORK when it is not on the PATH), and a
# find pipeline that writes a bare sitemap with the files' dates. Then the
# program's peak memory per item (/usr/bin/time -v).
#
#   bench/run/map-million.sh [PAGES]      (default 1000000)
#
# BUILD: the build folder (default build-bench beside the sources, made as a
# Release build when missing); WORK: where the site and the outputs go
# (default /tmp/tessaly-map-bench; a site already generated there for the
# same page count is reused); RUNS: hyperfine runs (default 3).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
pages=${1:-1000000}
build=${BUILD:-$root/build-bench}
work=${WORK:-/tmp/tessaly-map-bench}
runs=${RUNS:-3}
site=$work/site-$pages
out=$work/out
website=https://www.example.com/

for tool in hyperfine python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "map-million: $tool is needed" >&2; exit 2; }
done
[ -f "$build/CMakeCache.txt" ] ||
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tessaly tessaly_data --parallel 1 >/dev/null
tessaly=$build/bin/tessaly

mkdir -p "$work" "$out"
if [ ! -f "$site/index.html" ]; then
    # The shared benchmark helpers' generator (GENERATOR to name another).
    generator=${GENERATOR:-$root/../shared/bench/gen_site.py}
    echo "Generating $pages pages in $site ..." >&2
    rm -rf "$site"
    python3 "$generator" "$site" "$pages" >/dev/null
fi
sync

# The peer: every page's address and file date as a sitemap entry, no
# escaping, no split at 50,000 addresses.
find_sitemap="{ echo '<?xml version=\"1.0\" encoding=\"UTF-8\"?>'; \
echo '<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">'; \
find '$site' -type f -name '*.html' -printf '<url><loc>$website%P</loc><lastmod>%TY-%Tm-%Td</lastmod></url>\n'; \
echo '</urlset>'; } > '$out/find.xml'"
map="'$tessaly' map '$site' --website $website --xml '$out/sitemap.xml' --no-titles --quiet --force"
sitemap=$(command -v sitemap || true)
if [ -z "$sitemap" ]; then
    [ -x "$work/node_modules/.bin/sitemap" ] ||
        (cd "$work" && npm install --silent --no-audit --no-fund sitemap@9 >/dev/null)
    sitemap=$work/node_modules/.bin/sitemap
fi
mkdir -p "$out/npm"
commands=(-n "tessaly map" "$map" -n "find pipeline" "$find_sitemap"
    -n "find | sitemap --index (npm)"
    "cd '$out/npm' && find '$site' -type f -name '*.html' -printf '$website%P\n' |
     '$sitemap' --index --limit=50000 --index-base-url $website > '$out/npm/sitemap-index.xml'")

export QT_QPA_PLATFORM=offscreen
hyperfine --warmup 1 --runs "$runs" --export-json "$work/hyperfine.json" "${commands[@]}"

# Peak memory of one run, per item of the tree.
/usr/bin/time -v "$tessaly" map "$site" --website "$website" --xml "$out/sitemap.xml" \
    --no-titles --quiet --force --json >"$work/run.json" 2>"$work/time.txt"

python3 - "$work/hyperfine.json" "$work/run.json" "$work/time.txt" "$pages" <<'PY'
import json, re, sys
bench, run, timing, pages = sys.argv[1:]
results = {r["command"]: r for r in json.load(open(bench))["results"]}
items = json.load(open(run))["counts"]["items"]
peak_kb = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", open(timing).read()).group(1))
map_mean = results["tessaly map"]["mean"]
print(f"\n{int(pages):,} pages generated, {items:,} items in the tree")
for name, r in results.items():
    print(f"{name:22s} {r['mean']:8.2f} s ± {r['stddev'] or 0:.2f}   "
          f"tessaly map / this: {map_mean / r['mean']:.2f}")
print(f"peak memory of tessaly map: {peak_kb / 1024:.1f} MiB, "
      f"{peak_kb * 1024 / max(items, 1):.0f} bytes per item")
PY
