/*
 * Builds the Guard page: alerts and orphans on the left, quit rules and Meeting Mode on the right.
 * Controls write to the store, and the store's change signals lead back to the sync methods, which
 * copy its state into the widgets; this way a change made elsewhere shows up too. The build
 * methods must run before any sync, as they create the widgets the syncs write to. Leak and rule
 * rows are not updated in place but rebuilt, at fixed positions within their sections.
 */
#include "Ferrowick/features/guard/ui/GuardView.h"

#include "Core/Text.h"
#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/features/guard/ui/AddRuleSheet.h"
#include "Ferrowick/features/guard/ui/AppPickerList.h"
#include "Ferrowick/features/guard/ui/Stepper.h"
#include "Ferrowick/ui/Accessible.h"
#include "Ferrowick/ui/AppIcon.h"
#include "Ferrowick/ui/Buttons.h"
#include "Ferrowick/ui/ClearScrollArea.h"
#include "Ferrowick/ui/FormSection.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Ferrowick/ui/ToggleSwitch.h"
#include "Format/Format.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// An entry of the orphan box: the minutes travel as item data, so the order and wording of the
// labels can change without touching the stored setting.
struct OrphanChoice {
    const char *label;
    int minutes;
};
// Zero stands for never and is stored like the other values.
constexpr OrphanChoice kOrphanChoices[] = {{"Never", 0}, {"15 minutes", 15}, {"30 minutes", 30}, {"1 hour", 60}};

QLabel *bodyLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(SystemStyle::body());
    label->setWordWrap(true);
    return label;
}

// One form: its sections stacked, on a scrollable column.
QWidget *form(const QList<QWidget *> &sections)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(20);
    for (QWidget *section : sections)
        column->addWidget(section);
    // Takes up spare height, so the sections stay at the top instead of spreading out.
    column->addStretch(1);
    auto *scroll = new ClearScrollArea(content);
    // Lets the content follow the width of the scroll area, which the word-wrapped labels need to
    // wrap at the visible edge.
    scroll->setWidgetResizable(true);
    return scroll;
}

} // namespace

GuardView::GuardView(GuardStore &store, AppCatalog catalog, QWidget *parent)
    : QWidget(parent), store_(store), catalog_(std::move(catalog))
{
    setObjectName(QStringLiteral("GuardView"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    // Both columns are built before the connections below, since meetingPicker_ is a receiver
    // there and is null until buildRight has run.
    row->addWidget(buildLeft(), 1, Qt::AlignTop);
    row->addWidget(buildRight(), 1, Qt::AlignTop);
    // Top-aligned columns still take the page's height to scroll in.
    for (int i = 0; i < row->count(); ++i)
        row->setAlignment(row->itemAt(i)->widget(), {});

    // Both alert signals share one slot, which sets both switches.
    connect(&store_, &GuardStore::pressureAlertsChanged, this, &GuardView::syncAlerts);
    connect(&store_, &GuardStore::leakAlertsChanged, this, &GuardView::syncAlerts);
    connect(&store_, &GuardStore::leakingChanged, this, &GuardView::syncLeaks);
    // A leak row contains the app's name, so a new name means new rows even when the rates are
    // unchanged.
    connect(&store_, &GuardStore::appNamesChanged, this, &GuardView::syncLeaks);
    connect(&store_, &GuardStore::autoQuitOrphansMinutesChanged, this, &GuardView::syncOrphans);
    connect(&store_, &GuardStore::quitRulesChanged, this, &GuardView::syncRules);
    connect(&store_, &GuardStore::meetingActiveChanged, this, &GuardView::syncMeeting);
    connect(&store_, &GuardStore::meetingAppsChanged, meetingPicker_, &AppPickerList::refresh);
    // The signals report only later changes, so the present state is filled in once here. The
    // meeting picker needs no call, as it reads its rows in its own constructor.
    syncAlerts();
    syncLeaks();
    syncOrphans();
    syncRules();
    syncMeeting();
}

QWidget *GuardView::buildLeft()
{
    alerts_ = new FormSection(QStringLiteral("Alerts"));
    pressureAlerts_ = new ToggleSwitch;
    pressureAlerts_->setAccessibleName(QStringLiteral("Warn when memory pressure stays high for 30 seconds"));
    // The visible text is taken from the accessible name, so the two cannot drift apart.
    alerts_->addRow(FormSection::labelledRow(bodyLabel(pressureAlerts_->accessibleName()), pressureAlerts_));
    connect(pressureAlerts_, &ToggleSwitch::clicked, this, [this](bool on) { store_.setPressureAlerts(on); });
    leakAlerts_ = new ToggleSwitch;
    leakAlerts_->setAccessibleName(QStringLiteral("Detect apps that leak memory (steady growth over 45 minutes)"));
    alerts_->addRow(FormSection::labelledRow(bodyLabel(leakAlerts_->accessibleName()), leakAlerts_));
    connect(leakAlerts_, &ToggleSwitch::clicked, this, [this](bool on) { store_.setLeakAlerts(on); });

    auto *orphanSection = new FormSection(QStringLiteral("Orphans"),
                                          QStringLiteral("Processes like <code>node</code> or <code>python</code> "
                                                         "whose terminal or editor has closed."));
    orphans_ = new QComboBox;
    orphans_->setAccessibleName(QStringLiteral("Quit orphan dev processes after"));
    for (const OrphanChoice &choice : kOrphanChoices)
        orphans_->addItem(QString::fromLatin1(choice.label), choice.minutes);
    orphanSection->addRow(FormSection::labelledRow(bodyLabel(orphans_->accessibleName()), orphans_));
    // activated is sent for a choice by the user, not for setCurrentIndex, so syncOrphans does not
    // write the value back to the store.
    connect(orphans_, &QComboBox::activated, this,
            [this](int index) { store_.setAutoQuitOrphansMinutes(orphans_->itemData(index).toInt()); });
    return form({alerts_, orphanSection});
}

QWidget *GuardView::buildRight()
{
    rules_ = new FormSection(QStringLiteral("Quit when unused"),
                             QStringLiteral("Quits an app that hasn't been in front for the set time. Apps with "
                                            "unsaved documents will ask first."));
    activityNote_ = bodyLabel(QStringLiteral("Paused: this session doesn't tell which app is in front (an X11 "
                                             "session is needed)."));
    activityNote_->setFont(SystemStyle::callout());
    activityNote_->setObjectName(QStringLiteral("activityNote"));
    SystemStyle::setTextTone(activityNote_, SystemStyle::orange);
    // This row is added first, even when hidden, because syncRules places the rules from position
    // 1, between it and the Add App row.
    activityRow_ = FormSection::paddedRow(activityNote_);
    activityRow_->setVisible(!store_.activityKnown());
    rules_->addRow(activityRow_);
    addApp_ = new QPushButton(QStringLiteral("Add App…"));
    addApp_->setFlat(true);
    Accessible::showFocusOf(addApp_);
    SystemStyle::setTextTone(addApp_,
                             [](const QPalette &p) { return SystemStyle::colour(SystemStyle::Colour::blue, p); });
    auto *addRow = new QWidget;
    auto *addLine = new QHBoxLayout(addRow);
    addLine->setContentsMargins(FormSection::rowPadH - 6, 4, FormSection::rowPadH, 4);
    addLine->addWidget(addApp_);
    addLine->addStretch(1);
    rules_->addRow(addRow);
    connect(addApp_, &QPushButton::clicked, this, &GuardView::openAddRule);

    auto *meetingSection = new FormSection(QStringLiteral("Meeting Mode"));
    auto *label = new QWidget;
    auto *stack = new QVBoxLayout(label);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    stack->addWidget(bodyLabel(QStringLiteral("Meeting Mode")));
    meetingCaption_ = new QLabel;
    meetingCaption_->setFont(SystemStyle::caption());
    meetingCaption_->setWordWrap(true);
    SystemStyle::setSecondaryText(meetingCaption_);
    stack->addWidget(meetingCaption_);
    meeting_ = new ToggleSwitch;
    meeting_->setAccessibleName(QStringLiteral("Meeting Mode"));
    meetingSection->addRow(FormSection::labelledRow(label, meeting_));
    connect(meeting_, &ToggleSwitch::clicked, this, [this](bool on) {
        store_.setMeetingMode(on);
        // If the store did not take the change, no signal comes, and this call puts the switch
        // back to the real state.
        syncMeeting();
    });
    // The store owns the chosen apps. A click here calls setMeetingApps, and meetingAppsChanged
    // then refreshes the list, just as it does for a change from elsewhere.
    meetingPicker_ = new AppPickerList(
        {[this] { return store_.meetingApps(); }, [this](const QStringList &ids) { store_.setMeetingApps(ids); }},
        catalog_);
    meetingSection->addRow(meetingPicker_);
    return form({rules_, meetingSection});
}

QString GuardView::displayName(const QString &key, const AppCatalog &catalog) { return catalog.displayName(key); }

void GuardView::showEvent(QShowEvent *event)
{
    // The running apps are read when the list is shown, as the list does
    // not watch launches and quits.
    meetingPicker_->refresh();
    // No signal is connected for this state, so it is read again each time the page is shown.
    activityRow_->setVisible(!store_.activityKnown());
    QWidget::showEvent(event);
}

void GuardView::syncAlerts()
{
    pressureAlerts_->setChecked(store_.pressureAlerts());
    leakAlerts_->setChecked(store_.leakAlerts());
}

void GuardView::syncLeaks()
{
    for (QWidget *row : std::as_const(leakRows_))
        row->deleteLater();
    // Cleared at once, though the rows themselves are deleted later, so leakRowTexts reports only
    // the new ones.
    leakRows_.clear();
    QList<std::pair<QString, double>> entries;
    const auto &leaking = store_.leaking();
    for (auto it = leaking.cbegin(); it != leaking.cend(); ++it)
        entries.append({it.key(), it.value()});
    // Fastest growth first. Equal rates keep the order in which the store's container lists them.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    int at = 2; // after the two switches
    for (const auto &[key, rate] : std::as_const(entries)) {
        // The store's name for the key wins; the catalog's name is the fallback, and that ends at
        // the key itself for an unknown app.
        const QString name = store_.appNames().value(key, displayName(key, catalog_));
        auto *content = new QWidget;
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto *symbol = new QLabel;
        SystemStyle::setSymbol(symbol, QStringLiteral("drop.triangle.fill"), 14, SystemStyle::orange);
        line->addWidget(symbol);
        auto *text = bodyLabel(name + QStringLiteral(" is growing about ") + byteString(GuardStore::wholeBytes(rate)) +
                               QStringLiteral(" per hour"));
        text->setObjectName(QStringLiteral("leakText"));
        SystemStyle::setTextTone(text, SystemStyle::orange);
        line->addWidget(text, 1);
        QWidget *row = FormSection::paddedRow(content);
        row->setObjectName(QStringLiteral("leak:") + key);
        // Counting up keeps the sorted order: with two leaks, the faster one goes to position 2
        // and the other to 3.
        alerts_->addRow(row, at++);
        leakRows_.append(row);
    }
}

QStringList GuardView::leakRowTexts() const
{
    QStringList out;
    // Follows leakRows_, so the texts come in the order shown, fastest first.
    for (QWidget *row : leakRows_)
        if (auto *text = row->findChild<QLabel *>(QStringLiteral("leakText")))
            out.append(text->text());
    return out;
}

// A stored value that is not among the choices, such as 45, gives index -1, which leaves the box
// without a selection.
void GuardView::syncOrphans() { orphans_->setCurrentIndex(orphans_->findData(int(store_.autoQuitOrphansMinutes()))); }

void GuardView::syncRules()
{
    // A click in one of these rows can lead here through setQuitRules and quitRulesChanged, so the
    // row may still be handling its own signal and must not be deleted directly. Hiding it keeps
    // it from showing beside its replacement until the event loop deletes it.
    for (QWidget *row : std::as_const(ruleRows_)) {
        row->hide();
        row->deleteLater();
    }
    ruleRows_.clear();
    int at = 1; // after the note on the activity source
    // The first rule goes to position 1 and the second to 2, each pushing the Add App row further
    // down. ruleRows_ has no entry for the note, so its index 0 is the first rule.
    for (const Core::QuitRule &rule : store_.quitRules()) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("rule:") + rule.bundleID);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(FormSection::rowPadH, FormSection::rowPadV, FormSection::rowPadH,
                                 FormSection::rowPadV);
        line->setSpacing(8);
        auto *icon = new AppIcon(catalog_.path(rule.bundleID), true);
        icon->setFixedSize(18, 18);
        line->addWidget(icon, 0, Qt::AlignVCenter);
        line->addWidget(bodyLabel(Core::Text::displayable(rule.name)), 0, Qt::AlignVCenter);
        line->addStretch(1);
        auto *stepper = new Stepper(
            [](int m) { return QStringLiteral("after ") + QString::number(m) + QStringLiteral(" min unused"); },
            int(Core::QuitRule::minMinutes), int(Core::QuitRule::maxMinutes), 5);
        // Set before the connection below, so filling the row cannot write to the store.
        stepper->setValue(int(rule.minutes));
        // Every row has a pair: each button says whose minutes it changes.
        stepper->downButton()->setAccessibleName(QStringLiteral("Fewer minutes for ") + rule.name);
        stepper->upButton()->setAccessibleName(QStringLiteral("More minutes for ") + rule.name);
        // The row edits the first rule still equal to its own, and nothing
        // when the list changed under it.
        connect(stepper, &Stepper::stepped, this, [this, rule](int minutes) {
            // The list is read afresh, as the row holds only a copy of its rule from when it was
            // built. Stepping from 30 to 35 finds the rule with 30 and stores 35; the rebuild on
            // quitRulesChanged then gives the new row a copy with 35, so the next step finds its
            // rule again.
            QList<Core::QuitRule> rules = store_.quitRules();
            const auto it = std::find(rules.begin(), rules.end(), rule);
            if (it == rules.end())
                return;
            it->minutes = minutes;
            store_.setQuitRules(rules);
        });
        line->addWidget(stepper, 0, Qt::AlignVCenter);
        const auto gray = [](const QPalette &p) { return SystemStyle::colour(SystemStyle::Colour::gray, p); };
        auto *remove = Buttons::symbol(QStringLiteral("minus.circle"), QStringLiteral("Remove Rule"), nullptr, gray);
        remove->setAccessibleName(QStringLiteral("Remove ") + Core::Text::displayable(rule.name));
        connect(remove, &QToolButton::clicked, this, [this, rule] {
            QList<Core::QuitRule> rules = store_.quitRules();
            // Takes out what still equals the row's copy; if the rule has changed since, nothing
            // matches and the list is written back as it was.
            rules.removeAll(rule);
            store_.setQuitRules(rules);
        });
        line->addWidget(remove, 0, Qt::AlignVCenter);
        rules_->addRow(row, at++);
        ruleRows_.append(row);
    }
}

Stepper *GuardView::ruleStepper(qsizetype row) const
{
    // row counts the rules from 0 and must not be negative; past the last rule the result is null.
    return row < ruleRows_.size() ? ruleRows_[row]->findChild<Stepper *>() : nullptr;
}

QToolButton *GuardView::ruleRemoveButton(qsizetype row) const
{
    // Only direct children count, so a tool button inside the row's stepper is not mistaken for
    // the remove button.
    return row < ruleRows_.size() ? ruleRows_[row]->findChild<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)
                                  : nullptr;
}

void GuardView::syncMeeting()
{
    // Read once, so the switch and the caption cannot disagree.
    const bool on = store_.meetingActive();
    meeting_->setChecked(on);
    meetingCaption_->setText(on ? QStringLiteral("On. Turn off to reopen the apps it closed.")
                                : QStringLiteral("Quits the apps below to free memory for a call, and reopens them "
                                                 "afterwards."));
}

void GuardView::openAddRule()
{
    // One sheet at a time: a second request while one is open is ignored.
    if (sheet_)
        return;
    auto *sheet = new AddRuleSheet(store_, catalog_, this);
    // The sheet deletes itself when closed, so picks and minutes do not carry over to the next
    // opening.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet_ = sheet;
    addingRule = true;
    // finished comes after both Add and Cancel, so the flag is cleared either way.
    connect(sheet, &QDialog::finished, this, [this] { addingRule = false; });
    // open returns at once, unlike exec. New rules therefore reach the page through
    // quitRulesChanged and not through a result read here.
    sheet->open();
}

AddRuleSheet *GuardView::sheet() const { return sheet_; }
