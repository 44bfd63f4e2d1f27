/*
 * Builds the one-line JSON report of a map run from its outcome, the site tree and the step
 * timings. The per-kind counts come from walking the tree, while found and the left-out reasons
 * come from the outcome. The root holds outcome, counts, leftOut, limit, files and seconds.
 */
#include "MapReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace tessaly {

namespace {
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QJsonArray Files(const std::vector<std::string>& files) {
    QJsonArray list;
    for (const std::string& file : files)
        // The upload list of a profile's own output keeps an empty place
        // where no sitemap was written.
        if (!file.empty())
            list.append(Q(file));
    return list;
}
} // namespace

std::string MapReportJson(const TMapReport& report, const TSiteTree& tree) {
    const TRunOutcome& o = report.Outcome;
    QJsonObject outcome{
        {"success", o.Success},    {"cancelled", report.Cancelled}, {"step", RunStepName(o.Step)},
        {"message", Q(o.Message)}, {"exitStatus", report.Status},
    };

    int folders = 0, pages = 0, images = 0, leftOut = 0;
    tree.ForEach([&](TSiteTree::Node& n) {
        // Each node lands in exactly one of folders, images or pages, with any other icon counted
        // as a page; left-out marks are counted apart from that.
        if (n.Icon == iconFolder)
            ++folders;
        else if (n.Icon == iconImage)
            ++images;
        else
            ++pages;
        if (n.Data.LeftOut != TLeftOut::None)
            ++leftOut;
    });
    QJsonObject counts{
        {"found", o.Found}, {"items", qint64(tree.Count())}, {"folders", folders}, {"pages", pages},
        {"images", images}, {"markedLeftOut", leftOut},
    };
    QJsonObject leftOutCounts{
        {"robotsTxt", o.RobotsBlocked},
        {"noindex", o.NoIndex},
        {"canonical", o.Canonical},
    };
    QJsonObject limit{
        {"reached", o.Limit.empty() ? QJsonValue() : QJsonValue(Q(o.Limit))},
        {"line", Q(o.LimitLine)},
    };
    QJsonObject files{
        {"written", Files(o.Written)},
        {"sent", Files(o.Sent)},
        {"bytesSent", qint64(o.BytesSent)},
    };
    QJsonObject timings{{"total", double(report.TotalMs) / 1000.0}};
    // Steps with -1 were not taken and are left out; milliseconds become seconds, e.g. 1,500 gives
    // 1.5.
    for (int step = 0; step < int(report.StepMs.size()); ++step)
        if (report.StepMs[std::size_t(step)] >= 0)
            timings.insert(RunStepName(TRunStep(step)),
                           double(report.StepMs[std::size_t(step)]) / 1000.0);

    QJsonObject root{
        {"outcome", outcome}, {"counts", counts}, {"leftOut", leftOutCounts},
        {"limit", limit},     {"files", files},   {"seconds", timings},
    };
    // Compact output keeps the whole report on a single line of standard output.
    return QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace tessaly
