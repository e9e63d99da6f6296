/*
 * Builds the cleaner page from three stacked parts: a picker of tool buttons, a banner with the
 * last result, and the pane of the current tool. The section object holds the mode and the result.
 * A click sets the mode, whose change signal makes showPane swap the pane, and a changed result
 * makes refreshBanner redraw the banner. The constructor also gives the storage and uninstaller
 * stores closures that open choosers through this page; they hold it weakly and answer with
 * nothing once it is gone. The parts must be added in this order, since refreshBanner finds the
 * banner's row by index.
 */
#include "Ferrowick/features/clean/ui/CleanView.h"

#include "Ferrowick/features/clean/ui/CachesPane.h"
#include "Ferrowick/features/clean/ui/CleanWidgets.h"
#include "Ferrowick/features/clean/ui/FileToolPane.h"
#include "Ferrowick/features/clean/ui/StartupPane.h"
#include "Ferrowick/features/clean/ui/StoragePane.h"
#include "Ferrowick/features/clean/ui/UninstallPane.h"
#include "Ferrowick/ui/Buttons.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using Mode = CleanSection::Mode;

namespace {

// Orange for a failure, green for a success. The frame's tint and the icon both take their colour
// from here, so they match.
QColor bannerColour(bool error, const QPalette &p)
{
    return error ? SystemStyle::orange(p) : SystemStyle::colour(SystemStyle::Colour::green, p);
}

// The banner's tinted rounded surface.
class BannerFrame : public QFrame {
public:
    using QFrame::QFrame;
    // Set by refreshBanner. It is a plain field, so a change shows only after a call to update().
    bool error = false;

protected:
    // The base class is not called, so no frame line is drawn: the surface is just the state's
    // colour at 8% opacity, looked up at each paint.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Theme::roundedRect(QRectF(rect()), 10), Theme::withOpacity(bannerColour(error, palette()), 0.08));
    }
};

// The tool picker's buttons in as few centred rows as hold them at their
// full width, spread evenly: at the window's narrowest no label is cut.
class WrappingRow : public QLayout {
public:
    WrappingRow(int spacing, int rowSpacing) : rowSpacing_(rowSpacing) { setSpacing(spacing); }
    // QLayout leaves its items to the subclass. Deleting a widget's item frees only the wrapper;
    // the button belongs to its parent widget.
    ~WrappingRow() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { items_ << item; }
    int count() const override { return int(items_.size()); }
    // QList::value gives null for an index out of range, which is how Qt's layout code finds the
    // end of the items.
    QLayoutItem *itemAt(int index) const override { return items_.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of the placement that setGeometry does, so the height promised for a width is the
    // height the rows take.
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override
    {
        // The size of everything in one row. Each item adds a gap after it and one gap is taken
        // off at the end; max covers the empty row, where 0 minus a spacing of 6 would be
        // negative.
        int width = 0, height = 0;
        for (const QLayoutItem *item : items_) {
            width += item->sizeHint().width() + spacing();
            height = std::max(height, item->sizeHint().height());
        }
        const QMargins m = contentsMargins();
        return {std::max(0, width - spacing()) + m.left() + m.right(), height + m.top() + m.bottom()};
    }
    QSize minimumSize() const override
    {
        // As narrow as the widest single item, because the rows can shrink to one button each.
        // Asking for the full row here would stop the window from narrowing.
        QSize widest;
        for (const QLayoutItem *item : items_)
            widest = widest.expandedTo(item->sizeHint());
        const QMargins m = contentsMargins();
        return widest + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    int rowWidth(qsizetype from, qsizetype to) const
    {
        // Gaps count only between items: three items of 50 with a spacing of 6 take 162.
        int width = 0;
        for (qsizetype i = from; i < to; ++i)
            width += items_[i]->sizeHint().width() + (i > from ? spacing() : 0);
        return width;
    }
    // The fewest items a row may hold so that every row fits `width`, spread
    // as evenly as the rows allow.
    qsizetype perRow(int width) const
    {
        // Starts with all items in one row and lowers the count until every row fits, which
        // settles the number of rows. Then it evens them out: if 7 of 8 items fit, rows is (8 + 7
        // - 1) / 7 = 2 and even is (8 + 2 - 1) / 2 = 4, so the rows hold 4 and 4 rather than 7 and
        // 1.
        const qsizetype n = items_.size();
        auto fits = [&](qsizetype per) {
            for (qsizetype from = 0; from < n; from += per)
                if (rowWidth(from, std::min(n, from + per)) > width)
                    return false;
            return true;
        };
        qsizetype per = n;
        // Stops at one item even if that is wider than the row, as there is nothing left to wrap.
        // A count of zero would keep the loop in fits from advancing.
        while (per > 1 && !fits(per))
            --per;
        const qsizetype rows = (n + per - 1) / std::max<qsizetype>(per, 1);
        const qsizetype even = (n + rows - 1) / std::max<qsizetype>(rows, 1);
        // Regrouping moves the row breaks, so wide items may now share a row that is too long;
        // then the first count stands. With no items, even falls below 1 and the result is 1.
        return even >= 1 && fits(even) ? even : std::max<qsizetype>(per, 1);
    }
    // Lays out the rows, or only measures them when apply is false. y starts below the top margin,
    // so only the bottom one is added at the end: two rows of 28 with margins of 18 and 10 and a
    // row gap of 6 give 18 + 28 + 6 + 28 + 10 = 90.
    int place(const QRect &rect, bool apply) const
    {
        const QRect area = rect.marginsRemoved(contentsMargins());
        const qsizetype n = items_.size();
        const qsizetype per = perRow(area.width());
        int y = area.top();
        for (qsizetype from = 0; from < n; from += per) {
            const qsizetype to = std::min(n, from + per);
            // Centres the row. One wider than the area starts at the left edge instead of before
            // it.
            int x = area.left() + std::max(0, (area.width() - rowWidth(from, to)) / 2);
            int height = 0;
            for (qsizetype i = from; i < to; ++i) {
                const QSize hint = items_[i]->sizeHint();
                if (apply)
                    items_[i]->setGeometry(QRect(QPoint(x, y), hint));
                x += hint.width() + spacing();
                height = std::max(height, hint.height());
            }
            y += height + (to < n ? rowSpacing_ : 0);
        }
        return y - rect.top() + contentsMargins().bottom();
    }

    QList<QLayoutItem *> items_;
    int rowSpacing_ = 0;
};

} // namespace

namespace {

// The look of a tool in the picker, for a palette.
QString toolButtonStyle(const QPalette &p)
{
    const QColor accent = p.color(QPalette::Highlight);
    const QColor onAccent = p.color(QPalette::HighlightedText);
    const QColor line = Theme::withOpacity(Theme::primary(p), 0.22);
    const QColor hover = Theme::withOpacity(Theme::primary(p), 0.08);
    const auto css = [](const QColor &c) {
        return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    // Hover leaves out the checked button so that its accent fill stays. The focus rule comes last
    // so that its border wins over the checked one's; 2 + 3 and 2 + 9 pixels match the usual 1 + 4
    // and 1 + 10, so nothing shifts.
    return QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 7px; padding: 4px 10px; "
                          "background: transparent; color: %5; }"
                          "QToolButton:hover:!checked { background: %2; }"
                          "QToolButton:checked { background: %3; border-color: %3; color: %4; }"
                          // The keyboard's focus (a tool button takes no focus
                          // from a click) as a ring in the text colour, which
                          // reads on the accent too; the padding keeps its size.
                          "QToolButton:focus { border: 2px solid %5; padding: 3px 9px; }")
        .arg(css(line), css(hover), css(accent), css(onAccent), css(Theme::primary(p)));
}

} // namespace

CleanView::CleanView(const CleanStores &stores, CleanActions actions, QWidget *parent)
    : QWidget(parent), stores_(stores), section_(stores.section), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("CleanView"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    // Tool picker.
    auto *pickerRow = new WrappingRow(6, 6);
    pickerRow->setContentsMargins(18, 18, 18, 10);
    picker_ = new QButtonGroup(this);
    picker_->setExclusive(true);
    for (Mode m : CleanSection::allModes()) {
        auto *b = new QToolButton(this);
        b->setText(CleanSection::rawValue(m));
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(false);
        b->setCursor(Qt::PointingHandCursor);
        // The mode's number serves as the button's id, so segment, the click handler and the icon
        // code can convert between the two.
        picker_->addButton(b, int(m));
        pickerRow->addWidget(b);
    }
    // The chosen tool is filled with the accent colour, its symbol and title
    // in the accent's text colour, so it stands out in either appearance;
    // the others are outlined. A style sheet pins a button's palette, so the
    // page, whose palette follows the appearance, restyles them.
    SystemStyle::followPalette(this, [this](QWidget *) {
        const QPalette &p = palette();
        const QString style = toolButtonStyle(p);
        for (QAbstractButton *b : picker_->buttons()) {
            const QString sym = CleanWidgets::symbol(Mode(picker_->id(b)));
            const qreal dpr = b->devicePixelRatioF();
            QIcon icon;
            // The icon carries both states: Qt picks the On pixmap while the button is checked and
            // Off otherwise, so choosing a tool needs no new icon.
            icon.addPixmap(Theme::symbol(sym, Theme::primary(p), 14, dpr), QIcon::Normal, QIcon::Off);
            icon.addPixmap(Theme::symbol(sym, p.color(QPalette::HighlightedText), 14, dpr), QIcon::Normal, QIcon::On);
            b->setIcon(icon);
            b->setStyleSheet(style);
        }
    });
    layout_->addLayout(pickerRow);
    // idClicked comes only from a user's click, not from setChecked, so showPane can tick a button
    // without setting the mode again.
    connect(picker_, &QButtonGroup::idClicked, this, [this](int id) { section_.setMode(Mode(id)); });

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
    dismiss_ = Buttons::symbol(QStringLiteral("xmark"), QStringLiteral("Dismiss"), banner_, &Theme::secondary);
    b->addWidget(dismiss_);
    bannerRow->addWidget(banner_);
    layout_->addLayout(bannerRow);
    connect(openTrash_, &QPushButton::clicked, this, [this] {
        if (actions_.openTrash)
            actions_.openTrash();
    });
    // Only the section's result is cleared; the banner hides when lastResultChanged reaches
    // refreshBanner. The error flag is passed back unchanged.
    connect(dismiss_, &QAbstractButton::clicked, this,
            [this] { section_.setLastResult(std::nullopt, section_.lastResultIsError()); });

    // The dialogs the stores ask through belong to this page while it lives.
    QPointer<CleanView> self(this);
    // So does saying that nothing could open a folder: the sentence, and the
    // path on a line of its own.
    if (actions_.cannotOpen) {
        *actions_.cannotOpen = [self](const QString &sentence, const QString &path) {
            // The closure sits in a function object reached through a pointer, so it may be called
            // after the page is gone. The result goes through the section and reaches the banner
            // like any other.
            if (self)
                self->section_.setLastResult(sentence + u'\n' + path, true);
        };
    }
    // Makes a chooser for folders or for applications. The stores may keep it longer than the page
    // lives, hence the weak pointer. No page, no choose action and an empty pick all come back as
    // nullopt, so a store has one case to handle for no choice.
    auto chooser = [self](bool folders) {
        return [self, folders](const QString &start, const QString &message) -> std::optional<QString> {
            if (!self || !self->actions_.choose)
                return std::nullopt;
            const QString picked = self->actions_.choose(self, start, message, folders);
            return picked.isEmpty() ? std::nullopt : std::optional<QString>(picked);
        };
    };
    stores_.storage.setFolderChooser(chooser(true));
    stores_.uninstaller.setApplicationChooser(chooser(false));

    connect(&section_, &CleanSection::modeChanged, this, &CleanView::showPane);
    connect(&section_, &CleanSection::lastResultChanged, this, &CleanView::refreshBanner);
    // The signals above report only later changes, so the state the section already has is shown
    // by hand once.
    refreshBanner();
    showPane();
}

// Null when no button has that id, which is why showPane tests it.
QAbstractButton *CleanView::segment(Mode mode) const { return picker_->button(int(mode)); }

// isHidden asks whether the banner itself was hidden. isVisible would also be false whenever the
// page or its window is not on screen.
bool CleanView::bannerShown() const { return !banner_->isHidden(); }
QString CleanView::bannerText() const { return bannerText_->text(); }

void CleanView::refreshBanner()
{
    const auto &text = section_.lastResult();
    banner_->setVisible(text.has_value());
    // Index 1 is the banner's row, added after the picker. Its bottom margin drops to 0 with no
    // result, or an empty gap of 10 would stay above the pane.
    layout_->itemAt(1)->layout()->setContentsMargins(18, 0, 18, text ? 10 : 0);
    if (!text)
        return;
    bannerIsError_ = section_.lastResultIsError();
    // The member is a plain QFrame because BannerFrame is local to this source; the constructor
    // puts nothing else there, so the cast holds.
    static_cast<BannerFrame *>(banner_)->error = bannerIsError_;
    bannerText_->setText(*text);
    const bool error = bannerIsError_;
    bannerIcon_->setPixmap(
        Theme::symbol(error ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("checkmark.circle.fill"),
                      bannerColour(error, palette()), 16, devicePixelRatioF()));
    // Changing the error field schedules no repaint, so the tint needs this call.
    banner_->update();
}

void CleanView::showPane()
{
    // The button is ticked before the early return, so the picker also follows a mode that was set
    // from elsewhere.
    const Mode mode = section_.mode();
    if (QAbstractButton *b = segment(mode))
        b->setChecked(true);
    if (pane_ && paneMode_ == mode)
        return;
    // Skipped for the first pane, so a result from before the page was built stays on show.
    if (pane_) {
        layout_->removeWidget(pane_);
        // Deletion waits for the event loop, because the switch may have been started from inside
        // the old pane. Hiding it at once keeps it from showing beside the new one.
        pane_->deleteLater();
        pane_->hide();
        // The banner tells what came of the last tool's action: under another
        // tool it would read as that one's.
        section_.setLastResult(std::nullopt, section_.lastResultIsError());
    }
    paneMode_ = mode;
    pane_ = makePane(mode);
    layout_->addWidget(pane_, 1);
}

QWidget *CleanView::makePane(Mode mode)
{
    switch (mode) {
    case Mode::caches: return new CachesPane(stores_.caches, actions_, this);
    case Mode::large:
        return new FileListPane(
            stores_.large, section_, actions_, [] { return QStringLiteral("Files over 100 MB in your home folder"); },
            QStringLiteral("No files over 100 MB found."), this);
    case Mode::duplicates: return new DuplicatesPane(stores_.duplicates, section_, actions_, this);
    case Mode::downloads:
        return new FileListPane(
            stores_.downloads, section_, actions_,
            [this] {
                // Worked out when the pane asks for its title, so it can follow a changed setting:
                // a value of 30 reads "Downloads untouched for 30 days".
                return QStringLiteral("Downloads untouched for ") +
                       QString::number(stores_.downloads.oldDownloadDays()) + QStringLiteral(" days");
            },
            QStringLiteral("Your Downloads folder has nothing that old."), this);
    case Mode::leftovers: return new LeftoversPane(stores_.leftovers, section_, actions_, this);
    case Mode::startup: return new StartupPane(stores_.startup, section_, actions_, this);
    case Mode::storage: return new StoragePane(stores_.storage, section_, actions_, this);
    case Mode::uninstall: return new UninstallPane(stores_.uninstaller, section_, actions_, this);
    }
    // Reached only by a value outside the enumeration; an empty widget keeps pane_ from being
    // null. With no default case, the compiler can warn about a mode left out above.
    return new QWidget(this);
}
