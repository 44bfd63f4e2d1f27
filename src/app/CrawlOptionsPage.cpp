/*
 * The "Crawl" page of the profile options. The constructor copies each crawl setting of the
 * profile into a check box or spin box in one of three groups: what is left out, limits, and
 * politeness. Apply writes every control back to a profile. The page is built from one profile and
 * applied to one later, and it holds the rate as first shown so that an unchanged rate keeps the
 * profile's exact value.
 */
#include "CrawlOptionsPage.h"

#include "MapProfile.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>

namespace tessaly {

namespace {

// Makes a check box with an object name so it can be found by name. The box is owned by parent.
QCheckBox* NamedCheck(const char* name, const QString& text, bool checked, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

// The range is set before the value. Otherwise the spin box's own default range could clamp the
// value before the real limits apply.
QSpinBox* NamedSpin(const char* name, int low, int high, int value, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(low, high);
    spin->setGroupSeparatorShown(true);
    spin->setValue(value);
    return spin;
}

// "0 = no limit" shown as words in the box itself.
void NoLimitAtZero(QSpinBox* spin) {
    // Qt shows the special text whenever the value equals the minimum. On these boxes the minimum
    // is 0, meaning "no limit".
    spin->setSpecialValueText("No limit");
}

} // namespace

TCrawlOptionsPage::TCrawlOptionsPage(const TMapProfile& profile, QWidget* parent)
    : QWidget(parent) {
    setObjectName("tsCrawl");
    auto* layout = new QVBoxLayout(this);

    auto* judgment = new QGroupBox(" What the Crawl Leaves Out ", this);
    judgment->setObjectName("gbCrawlJudgment");
    auto* judgmentLayout = new QVBoxLayout(judgment);
    chkObeyRobotsTxt = NamedCheck("chkObeyRobotsTxt", "Obey the site's &robots.txt",
                                  profile.ObeyRobotsTxt(), judgment);
    chkLeaveOutNoindex = NamedCheck("chkLeaveOutNoindex", "Leave out pages marked &noindex",
                                    profile.LeaveOutNoindex(), judgment);
    chkLeaveOutCanonical =
        NamedCheck("chkLeaveOutCanonical", "Leave out pages whose c&anonical address is another",
                   profile.LeaveOutCanonical(), judgment);
    chkFollowNofollow =
        NamedCheck("chkFollowNofollow", "Follow nofollow &links and the links of nofollow pages",
                   profile.FollowNofollow(), judgment);
    // The four judgment boxes are stacked in this order.
    for (QCheckBox* box :
         {chkObeyRobotsTxt, chkLeaveOutNoindex, chkLeaveOutCanonical, chkFollowNofollow})
        judgmentLayout->addWidget(box);
    layout->addWidget(judgment);

    auto* limits = new QGroupBox(" Limits ", this);
    limits->setObjectName("gbCrawlLimits");
    auto* limitsForm = new QFormLayout(limits);
    // The upper limit is INT_MAX, so any count the profile holds can be shown without clamping.
    spinMaxPages = NamedSpin("spinMaxPages", 0, INT_MAX, profile.MaxPages(), limits);
    spinMaxDepth = NamedSpin("spinMaxDepth", 0, INT_MAX, profile.MaxDepth(), limits);
    spinMaxMinutes = NamedSpin("spinMaxMinutes", 0, INT_MAX, profile.MaxMinutes(), limits);
    for (QSpinBox* spin : {spinMaxPages, spinMaxDepth, spinMaxMinutes})
        NoLimitAtZero(spin);
    limitsForm->addRow("Most &pages:", spinMaxPages);
    limitsForm->addRow("Deepest link le&vel from the start page:", spinMaxDepth);
    limitsForm->addRow("Longest crawl in &minutes:", spinMaxMinutes);
    layout->addWidget(limits);

    auto* manners = new QGroupBox(" Politeness ", this);
    manners->setObjectName("gbCrawlPoliteness");
    auto* mannersForm = new QFormLayout(manners);
    spinMaxRate = new QDoubleSpinBox(manners);
    spinMaxRate->setObjectName("spinMaxRate");
    // Like the limits, 0 is the bottom of the range and reads "No limit" through the special text
    // set below.
    spinMaxRate->setRange(0, TMapProfile::MaxRateLimit);
    spinMaxRate->setDecimals(1);
    spinMaxRate->setSingleStep(1);
    spinMaxRate->setSpecialValueText("No limit");
    // The box rounds to one decimal. For example, a profile rate of 1.26 shows as 1.3, so
    // m_ShownRate is 1.3 and m_ProfileRate is 1.26.
    spinMaxRate->setValue(profile.MaxRate());
    m_ShownRate = spinMaxRate->value();
    m_ProfileRate = profile.MaxRate();
    // The connection count is bounded by the profile's own minimum and maximum.
    spinConnections = NamedSpin("spinConnections", TMapProfile::MinConnections,
                                TMapProfile::MaxConnections, profile.Connections(), manners);
    mannersForm->addRow("Most re&quests per second:", spinMaxRate);
    mannersForm->addRow("C&onnections at once:", spinConnections);
    layout->addWidget(manners);

    auto* note = new QLabel("These settings apply when the site is crawled over the web.", this);
    note->setObjectName("lblCrawlNote");
    note->setWordWrap(true);
    layout->addWidget(note);
    // The stretch keeps the groups and the note at the top of the page when it is taller than they
    // need.
    layout->addStretch(1);
}

// Continuing the example: if OK is pressed with 1.3 still shown, 1.26 is written back. If the user
// steps to 2.3, 2.3 is written. Stepping back to 1.3 also restores 1.26.
void TCrawlOptionsPage::Apply(TMapProfile& profile) const {
    profile.SetObeyRobotsTxt(chkObeyRobotsTxt->isChecked());
    profile.SetLeaveOutNoindex(chkLeaveOutNoindex->isChecked());
    profile.SetLeaveOutCanonical(chkLeaveOutCanonical->isChecked());
    profile.SetFollowNofollow(chkFollowNofollow->isChecked());
    profile.SetMaxPages(spinMaxPages->value());
    profile.SetMaxDepth(spinMaxDepth->value());
    profile.SetMaxMinutes(spinMaxMinutes->value());
    // The box shows one decimal: an untouched value keeps the profile's own.
    profile.SetMaxRate(spinMaxRate->value() == m_ShownRate ? m_ProfileRate : spinMaxRate->value());
    profile.SetConnections(spinConnections->value());
}

} // namespace tessaly
