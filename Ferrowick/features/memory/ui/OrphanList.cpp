/*
 * Shows a list of orphans as rows with a quit button each, or a placeholder when the list is
 * empty. setOrphans matches orphans to rows by pid: it drops rows whose pid has gone, makes or
 * refills the others and puts them in the order given. A row draws its own text, but its button is
 * a child widget placed by hand. A click looks the process up in the current list and passes its
 * pid and start time to the callback from setKill; until one is set, clicks do nothing.
 */
#include "Ferrowick/features/memory/ui/OrphanList.h"

#include "Core/Text.h"
#include "Core/Toolchain.h"
#include "Ferrowick/features/memory/ui/SmallButton.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Ferrowick/ui/GlassCard.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int symbolSide = 16;
constexpr int gap = 10;

// One orphan: the terminal symbol, two lines of text cut to fit, the
// footprint and a "Quit" button.
class OrphanRow : public GlassCard {
public:
    explicit OrphanRow(QWidget *parent = nullptr) : GlassCard(12, parent)
    {
        quit_ = smallButton(QStringLiteral("Quit"), false, this);
        // The two text lines with 2 pixels between them; paintEvent adds up the same sum to centre
        // them, so the two must change together. The taller of text and button sets the row's
        // fixed height.
        const int lines =
            QFontMetrics(SystemStyle::body()).height() + 2 + QFontMetrics(SystemStyle::caption()).height();
        setFixedHeight(2 * padding + std::max(lines, quit_->sizeHint().height()));
    }

    // Returns early when all three texts are unchanged, so an identical pass causes no repaint.
    // The texts are stored whole and cut to the row's width only while painting.
    void set(const Core::Orphan &orphan)
    {
        const QString first = OrphanList::commandLine(orphan);
        const QString second = OrphanList::originLine(orphan);
        // A footprint that is not known is shown as zero bytes.
        const QString figure = byteString(orphan.process.footprint.value_or(0));
        if (first == first_ && second == second_ && figure == figure_)
            return;
        first_ = first;
        second_ = second;
        figure_ = figure;
        setAccessibleName(first_);
        update();
    }
    QPushButton *quitButton() const { return quit_; }
    const QString &first() const { return first_; }
    const QString &second() const { return second_; }
    const QString &figure() const { return figure_; }

protected:
    // The button is in no layout, so it is pinned to the right edge and centred here. paintEvent
    // reads its x to find where the text must end.
    void resizeEvent(QResizeEvent *event) override
    {
        GlassCard::resizeEvent(event);
        const QSize b = quit_->sizeHint();
        quit_->setGeometry(width() - padding - b.width(), (height() - b.height()) / 2, b.width(), b.height());
    }

    void paintEvent(QPaintEvent *event) override
    {
        GlassCard::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = Theme::secondary(palette());
        const QPixmap symbol = Theme::symbol(QStringLiteral("terminal"), secondary, symbolSide, devicePixelRatioF());
        // The source is the pixmap's full pixel rectangle, so a symbol rendered for a high-density
        // screen is fitted into the 16 by 16 logical square.
        p.drawPixmap(QRectF(padding, (height() - symbolSide) / 2.0, symbolSide, symbolSide), symbol,
                     QRectF(symbol.rect()));

        const QFont body = SystemStyle::body();
        const QFont caption = SystemStyle::caption();
        const QFontMetrics bodyMetrics(body), captionMetrics(caption);
        const int figureWidth = bodyMetrics.horizontalAdvance(figure_);
        const int figureRight = quit_->x() - gap;
        const int left = padding + symbolSide + 8;
        // The figure keeps its full width and the two lines get what is left. With a padding of
        // 12, a button at x 400 and a figure 50 wide, the text starts at 36, the figure ends at
        // 390 and 390 - 50 - 10 - 36 leaves 294. On a very narrow row the width stops at 0 instead
        // of going negative.
        const int textWidth = std::max(0, figureRight - figureWidth - gap - left);
        const int block = bodyMetrics.height() + 2 + captionMetrics.height();
        const int top = (height() - block) / 2;

        p.setFont(body);
        p.setPen(Theme::primary(palette()));
        p.drawText(QRect(left, top, textWidth, bodyMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   bodyMetrics.elidedText(first_, Qt::ElideRight, textWidth));
        p.drawText(QRect(figureRight - figureWidth, 0, figureWidth, height()), Qt::AlignRight | Qt::AlignVCenter,
                   figure_);
        p.setFont(caption);
        p.setPen(secondary);
        p.drawText(QRect(left, top + bodyMetrics.height() + 2, textWidth, captionMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, captionMetrics.elidedText(second_, Qt::ElideRight, textWidth));
    }

private:
    QPushButton *quit_ = nullptr;
    QString first_, second_, figure_;
};

} // namespace

OrphanList::OrphanList(const QList<Core::Orphan> &orphans, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    empty_ = new ContentUnavailableView(
        QStringLiteral("checkmark.seal"), QStringLiteral("No orphans"),
        QStringLiteral("Dev processes whose terminal or editor has closed will appear here."), this);
    column->addWidget(empty_);

    list_ = new QWidget(this);
    rowsLayout_ = new QVBoxLayout(list_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(10);
    auto *headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(0, 0, 0, 0);
    header_ = new QLabel(list_);
    header_->setFont(SystemStyle::body());
    SystemStyle::setSecondaryText(header_);
    headerRow->addWidget(header_);
    headerRow->addStretch(1);
    quitAll_ = smallButton(QStringLiteral("Quit All"), true, list_); // destructive: tinted red
    quitAll_->setFont(SystemStyle::callout());
    headerRow->addWidget(quitAll_);
    rowsLayout_->addLayout(headerRow);
    column->addWidget(list_);

    connect(quitAll_, &QPushButton::clicked, this, [this] {
        // The targets are collected before the callback runs, so it may replace the list without
        // disturbing this loop.
        QList<ProcessControl::Target> targets;
        for (const auto &o : std::as_const(orphans_))
            targets << target(o);
        if (kill_ && !targets.isEmpty())
            kill_(targets);
    });
    // Without this, an empty first list would equal the empty member, setOrphans would return at
    // once, and the placeholder and the list would both stay visible. It must follow the building
    // of the widgets, which setOrphans uses.
    orphans_ = {Core::Orphan{}}; // differs from any real list, so the first set fills the view
    setOrphans(orphans);
}

// A count of 1 gives "1 process outlived whatever started it", 3 gives "3 processes outlived
// whatever started them". Zero takes the plural too, but the header is hidden then.
QString OrphanList::headerText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" process") : QStringLiteral(" processes")) +
           QStringLiteral(" outlived whatever started ") + (count == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

QString OrphanList::commandLine(const Core::Orphan &orphan)
{
    // Skips the first argument, by convention the program itself, and keeps up to three more:
    // "node server.js --port 3000 --watch" leaves "server.js --port 3000". Shorter lists simply
    // give fewer.
    const QStringList args = orphan.process.arguments.toList().mid(1, 3);
    return Core::Text::displayable(Core::Toolchain::label(orphan.process) + QStringLiteral(" \u00B7 ") +
                                   args.join(u' '));
}

// When the working folder is not known, the executable's path stands in for it.
QString OrphanList::originLine(const Core::Orphan &orphan)
{
    const Core::ProcessSample &p = orphan.process;
    return QStringLiteral("Left by ") + Core::Text::displayable(orphan.leftBy) + QStringLiteral(" \u00B7 ") +
           Core::Text::displayable(p.cwd.value_or(p.path)) + QStringLiteral(" \u00B7 PID ") + QString::number(p.pid);
}

// The system can give a pid to a new process once the old one has ended, so the start time goes
// along to tell the two apart.
ProcessControl::Target OrphanList::target(const Core::Orphan &orphan)
{
    return {orphan.process.pid, orphan.process.startTime};
}

void OrphanList::setOrphans(const QList<Core::Orphan> &orphans)
{
    if (orphans == orphans_)
        return;
    orphans_ = orphans;
    empty_->setVisible(orphans_.isEmpty());
    list_->setVisible(!orphans_.isEmpty());
    header_->setText(headerText(orphans_.size()));

    // Rows of processes that are gone go; the others stay (with their focus).
    QSet<qint32> listed;
    for (const auto &o : std::as_const(orphans_))
        listed.insert(o.process.pid);
    for (auto it = rowsByPid_.begin(); it != rowsByPid_.end();) {
        if (!listed.contains(it.key())) {
            // The row is hidden at once but deleted only back in the event loop, so a row whose
            // own button click led here is not destroyed while its signal is still being
            // delivered.
            rowsLayout_->removeWidget(*it);
            (*it)->hide();
            (*it)->deleteLater();
            it = rowsByPid_.erase(it);
        } else {
            ++it;
        }
    }
    for (qsizetype i = 0; i < orphans_.size(); ++i) {
        const Core::Orphan &o = orphans_[i];
        QWidget *row = rowsByPid_.value(o.process.pid);
        if (!row) {
            row = makeRow(o);
            rowsByPid_.insert(o.process.pid, row);
        }
        fillRow(row, o);
        // Keep the snapshot's order: row i sits right after the header.
        if (rowsLayout_->indexOf(row) != i + 1) {
            // The header holds layout index 0. Going from pids 7, 9 to 9, 7, the row of 9 is found
            // at index 2 and moved to 1, which pushes 7 to index 2, where the next turn finds it
            // in place.
            rowsLayout_->removeWidget(row);
            rowsLayout_->insertWidget(int(i + 1), row);
        }
        row->show();
    }
}

QWidget *OrphanList::makeRow(const Core::Orphan &orphan)
{
    auto *row = new OrphanRow(list_);
    const qint32 pid = orphan.process.pid;
    // Captures the pid and not the orphan, because the row outlives the pass it was made for. The
    // lookup at click time takes the start time from the latest list.
    connect(row->quitButton(), &QPushButton::clicked, this, [this, pid] {
        for (const auto &o : std::as_const(orphans_)) {
            if (o.process.pid == pid && kill_) {
                kill_({target(o)});
                // Leaves the loop straight after the call, since the callback may have replaced
                // the list being walked.
                return;
            }
        }
    });
    return row;
}

void OrphanList::fillRow(QWidget *row, const Core::Orphan &orphan) { static_cast<OrphanRow *>(row)->set(orphan); }

QList<QWidget *> OrphanList::rows() const
{
    // Walks the orphans and not the hash, which has no order of its own, so the rows come out as
    // listed.
    QList<QWidget *> out;
    for (const auto &o : orphans_) {
        if (QWidget *row = rowsByPid_.value(o.process.pid))
            out << row;
    }
    return out;
}

QPushButton *OrphanList::quitButton(qint32 pid) const
{
    QWidget *row = rowsByPid_.value(pid);
    return row ? static_cast<OrphanRow *>(row)->quitButton() : nullptr;
}

QStringList OrphanList::rowLines(qint32 pid) const
{
    // The cast holds because makeRow is the one source of rows in the hash. A pid without a row
    // gives null, which stays null through the cast and returns an empty list.
    const auto *row = static_cast<const OrphanRow *>(rowsByPid_.value(pid));
    if (!row)
        return {};
    return {row->first(), row->second(), row->figure()};
}
