/*
 * Draws the overview's memory card from the last pass it was handed. setPass only stores the pass
 * and then has it drawn: the first directly, later ones through the coalesced call. refresh
 * derives everything on show from the stored fields and, in the same step, the targets that the
 * two buttons' click handlers act on. The static functions turn figures into text or pick a group
 * without touching the card, and an empty result from them hides the button concerned.
 */
#include "Ferrowick/features/memory/ui/MemorySummaryCard.h"

#include "Core/SessionParts.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/features/memory/ui/MemoryFeature.h"
#include "Ferrowick/services/ProcessControl.h"
#include "Ferrowick/ui/CoalescedCall.h"
#include "Ferrowick/ui/MemoryRing.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A push button with a symbol in the primary colour of the current scheme.
QPushButton *quickAction(const QString &symbol)
{
    auto *button = new QPushButton;
    // The icon is a picture in one fixed colour, so a palette change means drawing it again. The
    // closure reads the palette and the pixel ratio from the button each time it runs.
    SystemStyle::followPalette(button, [symbol](QWidget *w) {
        static_cast<QPushButton *>(w)->setIcon(
            QIcon(Theme::symbol(symbol, Theme::primary(w->palette()), 14, w->devicePixelRatioF())));
    });
    return button;
}

} // namespace

MemorySummaryCard::MemorySummaryCard(Workspace &workspace, QWidget *parent)
    : GlassCard(16, parent), workspace_(workspace)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(22);
    ring_ = new MemoryRing;
    ring_->setFixedSize(130, 130);
    row->addWidget(ring_, 0, Qt::AlignVCenter);

    auto *text = new QVBoxLayout;
    text->setSpacing(8);
    // This stretch and its twin below the buttons share the spare height, which keeps the lines
    // centred beside the ring.
    text->addStretch(1);
    verdict_ = new QLabel;
    verdict_->setFont(Theme::font(17, QFont::DemiBold));
    text->addWidget(verdict_);
    details_ = new QLabel;
    details_->setFont(SystemStyle::body());
    SystemStyle::setSecondaryText(details_);
    text->addWidget(details_);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    quitApp_ = quickAction(QStringLiteral("xmark.circle"));
    connect(quitApp_, &QPushButton::clicked, this, &MemorySummaryCard::quitHeaviest);
    actions->addWidget(quitApp_);
    quitOrphans_ = quickAction(QStringLiteral("person.fill.questionmark"));
    connect(quitOrphans_, &QPushButton::clicked, this, &MemorySummaryCard::quitOrphans);
    actions->addWidget(quitOrphans_);
    actions->addStretch(1);
    text->addLayout(actions);
    text->addStretch(1);
    // The text takes only the width it needs; the stretch after it takes the rest.
    row->addLayout(text, 0);
    row->addStretch(1);

    redraw_ = new CoalescedCall([this] { refresh(); }, this);
    // Comes last because refresh writes to every widget made above. With no pass yet it draws the
    // zero stats, and the empty lists hide both buttons.
    refresh();
}

void MemorySummaryCard::setPass(const Core::MemoryStats &memory, const QList<Core::AppGroup> &groups,
                                const QList<Core::Orphan> &orphans)
{
    // The fields are overwritten at once, even with a redraw still waiting, so that redraw shows
    // the newest pass.
    memory_ = memory;
    groups_ = groups;
    orphans_ = orphans;
    if (handed_)
        redraw_->request();
    else
        refresh();
    // Set only after the test above, or the first pass would be put off as well.
    handed_ = true;
}

// Pressure outranks how full memory is: at warning level the verdict is "under pressure" even with
// half of it free. At other levels 14 of 16 GB is 0.875 and reads as full, 13 of 16 is 0.8125 and
// reads as headroom.
QString MemorySummaryCard::verdict(const Core::MemoryStats &memory)
{
    if (memory.pressure == Core::PressureLevel::critical)
        return QStringLiteral("Memory is critically low");
    if (memory.pressure == Core::PressureLevel::warning)
        return QStringLiteral("Memory is under pressure");
    // Guards the division below before there are any figures.
    if (memory.total == 0)
        return QStringLiteral("Plenty of headroom");
    if (double(memory.used) / double(memory.total) > 0.85)
        return QStringLiteral("Memory is full but healthy");
    return QStringLiteral("Plenty of headroom");
}

QString MemorySummaryCard::memoryDetails(const Core::MemoryStats &memory)
{
    return gigabyteString(memory.used) + QStringLiteral(" of ") + gigabyteString(memory.total) +
           QStringLiteral(" used \u00B7 ") + gigabyteString(memory.swapUsed) + QStringLiteral(" swap");
}

// Titles the first group of the list as it stands, with no session check of its own; refresh
// passes a list holding just the group that heaviestToQuit chose.
std::optional<QString> MemorySummaryCard::quitAppTitle(const QList<Core::AppGroup> &groups)
{
    if (groups.isEmpty())
        return std::nullopt;
    const Core::AppGroup &heaviest = groups.first();
    return QStringLiteral("Quit ") + heaviest.shownName() + QStringLiteral(" (") + byteString(heaviest.footprint) +
           u')';
}

// Compares no footprints, so it relies on the groups coming heaviest first. With a session group
// of 3 GB followed by others of 2 GB and 1 GB it returns the 2 GB one; if every group touches the
// session it returns nothing.
std::optional<Core::AppGroup> MemorySummaryCard::heaviestToQuit(const QList<Core::AppGroup> &groups,
                                                                const QSet<qint32> &sessionParts)
{
    for (const Core::AppGroup &g : groups)
        if (!Core::SessionParts::touches(g, sessionParts))
            return g;
    return std::nullopt;
}

std::optional<QString> MemorySummaryCard::quitOrphansTitle(const QList<Core::Orphan> &orphans)
{
    if (orphans.isEmpty())
        return std::nullopt;
    const qsizetype n = orphans.size();
    return QStringLiteral("Quit %1 orphan").arg(n) + (n == 1 ? QString() : QStringLiteral("s"));
}

void MemorySummaryCard::refresh()
{
    // Each of these leaves its widget alone when the value is the same, so a
    // pass that changed nothing here repaints nothing.
    ring_->setStats(memory_);
    verdict_->setText(verdict(memory_));
    details_->setText(memoryDetails(memory_));

    // Target and title must change in the same step. If setPass replaced the target, the button
    // could name one app and quit another until the redraw; the copy of the orphans below goes
    // with its count for the same reason.
    quitTarget_ = heaviestToQuit(groups_, workspace_.session().parts());
    const auto appTitle = quitTarget_ ? quitAppTitle({*quitTarget_}) : std::nullopt;
    quitApp_->setText(appTitle.value_or(QString()));
    quitApp_->setVisible(appTitle.has_value());
    const auto orphansTitle = quitOrphansTitle(orphans_);
    orphanTargets_ = orphans_;
    quitOrphans_->setText(orphansTitle.value_or(QString()));
    quitOrphans_->setVisible(orphansTitle.has_value());
}

// Can be called while the button is hidden; the target is then empty and nothing happens.
void MemorySummaryCard::quitHeaviest()
{
    // Start-time checked: a pid that changed hands since is left alone.
    if (quitTarget_)
        ProcessControl::quit(workspace_, *quitTarget_, false);
}

// The namespace has to be spelled out, since the bare name would find this method itself.
void MemorySummaryCard::quitOrphans() { MemoryFeature::quitOrphans(workspace_, orphanTargets_); }
