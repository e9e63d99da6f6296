#include "Ferrowick/features/clean/ui/StartupPane.h"

#include "Ferrowick/features/clean/StartupStore.h"
#include "Ferrowick/features/clean/ui/CleanWidgets.h"
#include "Ferrowick/ui/AppIcon.h"
#include "Ferrowick/ui/Buttons.h"
#include "Ferrowick/ui/ClearScrollArea.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Ferrowick/ui/ElidedLabel.h"
#include "Ferrowick/ui/GlassCard.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Platform/files/Paths.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using Mode = CleanSection::Mode;

StartupRow::StartupRow(const Core::LaunchItem &item, bool loaded, const CleanActions &actions,
                       std::function<void()> remove, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("StartupRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(10);
    auto *icon = new AppIcon(iconPath(item), true, this);
    icon->setFixedSize(22, 22);
    row->addWidget(icon);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    auto *name = new QLabel(title(item), this);
    name->setObjectName(QStringLiteral("title"));
    name->setFont(SystemStyle::body());
    first->addWidget(name);
    if (loaded) {
        auto *running = new QLabel(QStringLiteral("Running"), this);
        running->setObjectName(QStringLiteral("running"));
        running->setFont(Theme::font(9, QFont::DemiBold));
        SystemStyle::setTextTone(running,
                                 [](const QPalette &p) { return SystemStyle::colour(SystemStyle::Colour::green, p); });
        first->addWidget(running);
    }
    if (item.disabled) {
        auto *disabled = CleanWidgets::secondaryLabel(QStringLiteral("Disabled"), Theme::font(9), this);
        disabled->setObjectName(QStringLiteral("disabled"));
        first->addWidget(disabled);
    }
    first->addStretch(1);
    texts->addLayout(first);
    auto *second = new ElidedLabel(subtitle(item), SystemStyle::caption(), this);
    second->setObjectName(QStringLiteral("subtitle"));
    SystemStyle::setSecondaryText(second);
    texts->addWidget(second);
    row->addLayout(texts, 1);

    if (const QString badge = startBadge(item); !badge.isEmpty()) {
        auto *b = CleanWidgets::secondaryLabel(badge, SystemStyle::caption(), this);
        b->setObjectName(QStringLiteral("badge"));
        row->addWidget(b);
    }
    reveal_ = Buttons::symbol(QStringLiteral("magnifyingglass"), QStringLiteral("Show in File Manager"), this,
                              &Theme::secondary);
    row->addWidget(reveal_);
    connect(reveal_, &QAbstractButton::clicked, this, [reveal = actions.reveal, path = item.path] {
        if (reveal)
            reveal(path);
    });
    if (Core::removable(item.scope)) {
        remove_ =
            Buttons::symbol(QStringLiteral("trash"), QStringLiteral("Stop and move to Trash"), this, &Theme::secondary);
        remove_->setAccessibleName(QStringLiteral("Remove"));
        row->addWidget(remove_);
        connect(remove_, &QAbstractButton::clicked, this, [remove = std::move(remove)] { remove(); });
    }
}

QString StartupRow::title(const Core::LaunchItem &item)
{
    if (const auto app = item.appPath())
        return app->mid(app->lastIndexOf(u'/') + 1).remove(QStringLiteral(".app"));
    return item.name.value_or(item.label);
}

QString StartupRow::subtitle(const Core::LaunchItem &item)
{
    if (item.appPath())
        return item.label;
    return item.program.value_or(QString());
}

QString StartupRow::startBadge(const Core::LaunchItem &item)
{
    if (item.keepAlive)
        return QStringLiteral("Restarts if quit");
    if (item.runAtLoad)
        return QStringLiteral("At login");
    return {};
}

QString StartupRow::iconPath(const Core::LaunchItem &item)
{
    if (const auto app = item.appPath())
        return *app;
    return item.program.value_or(item.path);
}

// ---------------------------------------------------------------------------

StartupPane::StartupPane(StartupStore &store, CleanSection &section, CleanActions actions, QWidget *parent)
    : QWidget(parent), store_(store), section_(section), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("StartupPane"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_, 1);

    prompt_ = new ContentUnavailableView(QStringLiteral("power"), QStringLiteral("See what starts on its own"),
                                         QStringLiteral("Lists autostart entries and services: updaters, helpers and "
                                                        "sync services that run in the background."),
                                         this);
    prompt_->addAction(CleanWidgets::scanButton(store_));
    stack_->addWidget(prompt_);
    scanning_ = new ScanningView([this] { section_.cancelScan(); }, this);
    stack_->addWidget(scanning_);

    auto *content = new QWidget;
    listLayout_ = new QVBoxLayout(content);
    listLayout_->setContentsMargins(18, 14, 18, 14);
    listLayout_->setSpacing(10);
    listPage_ = new ClearScrollArea(content, this);
    stack_->addWidget(listPage_);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    outer->addWidget(line);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(10, 10, 10, 10);
    loginItems_ = new QPushButton(QStringLiteral("Open Autostart Folder…"), this);
    loginItems_->setToolTip(QStringLiteral("Apps that open at login are listed in your autostart folder"));
    footer->addWidget(loginItems_);
    footer->addStretch(1);
    rescan_ = new QPushButton(QStringLiteral("Rescan"), this);
    SystemStyle::followPalette(rescan_, [](QWidget *w) {
        static_cast<QPushButton *>(w)->setIcon(QIcon(Theme::symbol(
            QStringLiteral("arrow.clockwise"), Theme::primary(w->palette()), 14, w->devicePixelRatioF())));
    });
    footer->addWidget(rescan_);
    outer->addLayout(footer);

    connect(loginItems_, &QPushButton::clicked, this, [this] {
        // The desktop starts what this folder lists at login; it is made
        // when missing so there is something to open.
        const QString folder = Platform::Paths::fromEnvironment().configHome + QStringLiteral("/autostart");
        QDir().mkpath(folder);
        if (actions_.openFolder)
            actions_.openFolder(folder);
    });
    connect(rescan_, &QPushButton::clicked, this, [this] { store_.scan(); });
    connect(&store_, &StartupStore::startupChanged, this, &StartupPane::rebuild);
    connect(&store_, &StartupStore::loadedLabelsChanged, this, &StartupPane::rebuild);
    connect(&section_, &CleanSection::busyChanged, this, &StartupPane::updateState);
    rebuild();
}

void StartupPane::rebuild()
{
    while (QLayoutItem *item = listLayout_->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    rows_.clear();
    sections_.clear();
    emptyNote_ = nullptr;
    QWidget *content = listLayout_->parentWidget();
    auto *explanation = CleanWidgets::secondaryLabel(
        QStringLiteral("Background jobs that systemd and your desktop start at login or boot. You can remove your "
                       "own autostart entries and user services; the other two groups need an administrator and are "
                       "shown for reference."),
        SystemStyle::callout(), content);
    explanation->setWordWrap(true);
    listLayout_->addWidget(explanation);
    const QList<Core::LaunchItem> items = store_.startup().value_or(QList<Core::LaunchItem>{});
    for (Core::LaunchItem::Scope scope : Core::LaunchItem::allScopes()) {
        auto *card = new QWidget;
        auto *col = new QVBoxLayout(card);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        for (const Core::LaunchItem &item : items) {
            if (item.scope != scope)
                continue;
            auto *row = new StartupRow(
                item, store_.loadedLabels().contains(item.label), actions_, [this, item] { askToRemove(item); }, card);
            rows_ << row;
            col->addWidget(row);
        }
        if (col->count() == 0) {
            delete card;
            continue;
        }
        sections_ << rawValue(scope);
        auto *title = new QLabel(rawValue(scope), content);
        title->setFont(SystemStyle::headline());
        listLayout_->addWidget(title);
        listLayout_->addWidget(glassCard(card, 12));
    }
    if (items.isEmpty()) {
        emptyNote_ = CleanWidgets::secondaryLabel(QStringLiteral("No autostart entries or services found."),
                                                  SystemStyle::body(), content);
        listLayout_->addWidget(emptyNote_);
    }
    listLayout_->addStretch(1);
    updateState();
}

void StartupPane::updateState()
{
    if (store_.startup())
        state_ = State::list;
    else
        state_ = section_.busy() == Mode::startup ? State::scanning : State::prompt;
    QWidget *page = prompt_;
    if (state_ == State::list)
        page = listPage_;
    else if (state_ == State::scanning)
        page = scanning_;
    stack_->setCurrentWidget(page);
    rescan_->setVisible(store_.startup().has_value());
}

QList<StartupRow *> StartupPane::rows() const { return rows_; }
QStringList StartupPane::sectionTitles() const { return sections_; }
bool StartupPane::emptyNoteShown() const { return emptyNote_ != nullptr; }

void StartupPane::askToRemove(const Core::LaunchItem &item)
{
    if (removing_ || !actions_.confirm)
        return;
    removing_ = item;
    QPointer<StartupPane> self(this);
    actions_.confirm(window(), StartupStore::removalConfirmation(item), [self](bool yes) {
        if (!self || !self->removing_)
            return;
        const Core::LaunchItem job = *self->removing_;
        self->removing_.reset();
        if (yes)
            self->store_.removeStartupItem(job);
    });
}
