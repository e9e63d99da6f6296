#include "Ferrowick/features/clean/ui/CleanView.h"

#include "Ferrowick/features/clean/ui/CachesPane.h"
#include "Ferrowick/features/clean/ui/CleanWidgets.h"
#include "Ferrowick/features/clean/ui/FileToolPane.h"
#include "Ferrowick/features/clean/ui/StartupPane.h"
#include "Ferrowick/features/clean/ui/StoragePane.h"
#include "Ferrowick/features/clean/ui/UninstallPane.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using Mode = CleanStore::Mode;

namespace {

QColor bannerColour(bool error, const QPalette &p)
{
    return error ? (Theme::isDark(p) ? QColor(255, 159, 10) : QColor(255, 149, 0))
                 : SystemStyle::colour(SystemStyle::Colour::green, p);
}

// The banner's tinted rounded surface.
class BannerFrame : public QFrame {
public:
    using QFrame::QFrame;
    bool error = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Theme::roundedRect(QRectF(rect()), 10), Theme::withOpacity(bannerColour(error, palette()), 0.08));
    }
};

} // namespace

namespace {

CleanActions actionsFor(AppModel &model)
{
    CleanActions a = CleanActions::system();
    QPointer<AppModel> m(&model);
    a.isRunning = [m](const QString &bundleID) {
        if (!m)
            return false;
        const QList<RunningApplication> apps = m->workspace().runningApplications();
        return std::any_of(apps.cbegin(), apps.cend(),
                           [&](const RunningApplication &app) { return app.bundleID == bundleID; });
    };
    return a;
}

} // namespace

CleanView::CleanView(AppModel &model, QWidget *parent) : CleanView(model.clean(), actionsFor(model), parent) {}

CleanView::CleanView(CleanStore &store, CleanActions actions, QWidget *parent)
    : QWidget(parent), store_(store), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("CleanView"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    // Tool picker.
    auto *pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(18, 18, 18, 10);
    pickerRow->setSpacing(0);
    picker_ = new QButtonGroup(this);
    picker_->setExclusive(true);
    pickerRow->addStretch(1);
    for (Mode m : CleanStore::allModes()) {
        auto *b = new QToolButton(this);
        b->setText(CleanStore::rawValue(m));
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(false);
        b->setCursor(Qt::PointingHandCursor);
        const QString sym = CleanWidgets::symbol(m);
        SystemStyle::followPalette(b, [sym](QWidget *w) {
            static_cast<QToolButton *>(w)->setIcon(
                QIcon(Theme::symbol(sym, Theme::primary(w->palette()), 14, w->devicePixelRatioF())));
        });
        picker_->addButton(b, int(m));
        pickerRow->addWidget(b);
    }
    pickerRow->addStretch(1);
    layout_->addLayout(pickerRow);
    connect(picker_, &QButtonGroup::idClicked, this, [this](int id) { store_.setMode(Mode(id)); });

    // Result banner.
    auto *bannerRow = new QHBoxLayout;
    bannerRow->setContentsMargins(18, 0, 18, 0);
    auto *banner = new BannerFrame(this);
    banner_ = banner;
    banner_->setObjectName(QStringLiteral("banner"));
    auto *b = new QHBoxLayout(banner_);
    b->setContentsMargins(10, 10, 10, 10);
    bannerIcon_ = new QLabel(banner_);
    b->addWidget(bannerIcon_);
    bannerText_ = new QLabel(banner_);
    bannerText_->setFont(SystemStyle::callout());
    bannerText_->setWordWrap(true);
    // A path it names can be copied.
    bannerText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    b->addWidget(bannerText_, 1);
    openTrash_ = new QPushButton(QStringLiteral("Open Trash"), banner_);
    openTrash_->setFont(SystemStyle::callout());
    b->addWidget(openTrash_);
    dismiss_ = CleanWidgets::symbolButton(QStringLiteral("xmark"), QStringLiteral("Dismiss"), banner_);
    b->addWidget(dismiss_);
    bannerRow->addWidget(banner_);
    layout_->addLayout(bannerRow);
    connect(openTrash_, &QPushButton::clicked, this, [this] {
        if (actions_.openTrash)
            actions_.openTrash();
    });
    connect(dismiss_, &QPushButton::clicked, this, [this] { store_.setLastResult(std::nullopt, store_.lastResultIsError()); });

    // The dialogs the stores ask through belong to this page while it lives.
    QPointer<CleanView> self(this);
    // So does saying that nothing could open a folder: the sentence, and the
    // path on a line of its own.
    if (actions_.cannotOpen) {
        *actions_.cannotOpen = [self](const QString &sentence, const QString &path) {
            if (self)
                self->store_.setLastResult(sentence + u'\n' + path, true);
        };
    }
    auto chooser = [self](bool folders) {
        return [self, folders](const QString &start, const QString &message) -> std::optional<QString> {
            if (!self || !self->actions_.choose)
                return std::nullopt;
            const QString picked = self->actions_.choose(self, start, message, folders);
            return picked.isEmpty() ? std::nullopt : std::optional<QString>(picked);
        };
    };
    store_.storage().setFolderChooser(chooser(true));
    store_.setApplicationChooser(chooser(false));

    connect(&store_, &CleanStore::modeChanged, this, &CleanView::showPane);
    connect(&store_, &CleanStore::lastResultChanged, this, &CleanView::refreshBanner);
    refreshBanner();
    showPane();
}

QAbstractButton *CleanView::segment(Mode mode) const { return picker_->button(int(mode)); }

bool CleanView::bannerShown() const { return !banner_->isHidden(); }
QString CleanView::bannerText() const { return bannerText_->text(); }

void CleanView::refreshBanner()
{
    const auto &text = store_.lastResult();
    banner_->setVisible(text.has_value());
    layout_->itemAt(1)->layout()->setContentsMargins(18, 0, 18, text ? 10 : 0);
    if (!text)
        return;
    bannerIsError_ = store_.lastResultIsError();
    static_cast<BannerFrame *>(banner_)->error = bannerIsError_;
    bannerText_->setText(*text);
    const bool error = bannerIsError_;
    bannerIcon_->setPixmap(Theme::symbol(error ? QStringLiteral("exclamationmark.triangle.fill")
                                               : QStringLiteral("checkmark.circle.fill"),
                                         bannerColour(error, palette()), 16, devicePixelRatioF()));
    banner_->update();
}

void CleanView::showPane()
{
    const Mode mode = store_.mode();
    if (QAbstractButton *b = segment(mode))
        b->setChecked(true);
    if (pane_ && paneMode_ == mode)
        return;
    if (pane_) {
        layout_->removeWidget(pane_);
        pane_->deleteLater();
        pane_->hide();
    }
    paneMode_ = mode;
    pane_ = makePane(mode);
    layout_->addWidget(pane_, 1);
}

QWidget *CleanView::makePane(Mode mode)
{
    switch (mode) {
    case Mode::caches: return new CachesPane(store_, actions_, this);
    case Mode::large:
        return new FileListPane(store_, actions_, Mode::large,
                                [] { return QStringLiteral("Files over 100 MB in your home folder"); },
                                QStringLiteral("No files over 100 MB found."), this);
    case Mode::duplicates: return new DuplicatesPane(store_, actions_, this);
    case Mode::downloads:
        return new FileListPane(
            store_, actions_, Mode::downloads,
            [this] {
                return QStringLiteral("Downloads untouched for ") + QString::number(store_.oldDownloadDays()) +
                       QStringLiteral(" days");
            },
            QStringLiteral("Your Downloads folder has nothing that old."), this);
    case Mode::leftovers: return new LeftoversPane(store_, actions_, this);
    case Mode::startup: return new StartupPane(store_, actions_, this);
    case Mode::storage: return new StoragePane(store_, actions_, this);
    case Mode::uninstall: return new UninstallPane(store_, actions_, this);
    }
    return new QWidget(this);
}
