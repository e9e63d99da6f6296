/*
 * Builds the history page once, then refills the same widgets with freshly derived data. The
 * history's signals and a change of range both end in refresh, which makes one prepare call and
 * then either shows the empty view or updates the labels, charts and leak rows. Hovering takes a
 * separate path: a chart reports a date to the page, which hands it to both charts, so their rules
 * move together and nothing is derived again. build has to run before the first refresh, which
 * uses the widgets it creates.
 */
#include "Ferrowick/features/history/ui/HistoryView.h"

#include "Ferrowick/features/history/ui/HistoryCharts.h"
#include "Ferrowick/model/MemoryHistory.h"
#include "Ferrowick/ui/ClearScrollArea.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Ferrowick/ui/GlassCard.h"
#include "Ferrowick/ui/SegmentedControl.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"
#include "Platform/proc/MemInfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr double gib = 1073741824.0;
// A position in this table is also the picker's segment index, so both must keep the same order:
// segment 1 is 6 hours.
const int rangeHours[] = {1, 6, 24};

// The machine's physical memory, read once.
quint64 installedMemory()
{
    static const quint64 total = Platform::MemInfo::read().total;
    return total;
}

QLabel *plainLabel(const QFont &font)
{
    auto *l = new QLabel;
    l->setFont(font);
    // QLabel guesses the format by default, so an app name that holds tags would otherwise be
    // drawn as rich text.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A symbol and a text side by side; `textOut` receives the text label.
QWidget *symbolLabel(const QString &symbol, const QFont &font, std::function<QColor(const QPalette &)> tone,
                     QLabel **textOut)
{
    auto *item = new QWidget;
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto *image = new QLabel;
    // The symbol is sized from the font, at 85% of its height: a font 20 px high gets a 17 px
    // symbol.
    SystemStyle::setSymbol(image, symbol, QFontMetricsF(font).height() * 0.85, tone);
    row->addWidget(image);
    QLabel *label = plainLabel(font);
    SystemStyle::setTextTone(label, tone);
    row->addWidget(label);
    *textOut = label;
    return item;
}

} // namespace

// --- The page ---

HistoryView::HistoryView(MemoryHistory &history, QWidget *parent)
    : HistoryView(history, &Core::Date::now, installedMemory(), parent)
{
}

HistoryView::HistoryView(MemoryHistory &history, Clock now, quint64 physicalMemory, QWidget *parent)
    : QWidget(parent), history_(history), now_(std::move(now)), physicalMemory_(physicalMemory)
{
    setObjectName(QStringLiteral("HistoryView"));
    build();
    // Samples, names and leak rates each feed part of the page, and a change in any of them
    // derives the whole page again. The history is held by reference, so it must outlive the page.
    connect(&history_, &MemoryHistory::samplesChanged, this, &HistoryView::refresh);
    connect(&history_, &MemoryHistory::appNamesChanged, this, &HistoryView::refresh);
    connect(&history_, &MemoryHistory::leakingChanged, this, &HistoryView::refresh);
    // Without this first call the page would show the empty view until the next signal, even with
    // samples already recorded.
    refresh();
}

void HistoryView::setHours(int value)
{
    if (value == hours)
        return;
    hours = value;
    refresh();
}

void HistoryView::setHoverDate(std::optional<Core::Date> date)
{
    // Pointer moves that yield the same date stop here, before either chart is touched.
    if (date == hoverDate)
        return;
    hoverDate = date;
    totalChart_->setHoverDate(hoverDate);
    byAppChart_->setHoverDate(hoverDate);
}

void HistoryView::build()
{
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    empty_ = new ContentUnavailableView(
        QStringLiteral("clock.arrow.circlepath"), QStringLiteral("Collecting history"),
        QStringLiteral("Ferrowick records memory every 30 seconds. Check back in a few minutes."));
    stack_->addWidget(empty_);

    QVBoxLayout *column = nullptr;
    scroll_ = ClearScrollArea::withColumn(20, 16, &column);
    QWidget *content = scroll_->widget();

    // 1. Header row.
    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    picker_ = new SegmentedControl(QStringList{QStringLiteral("1 h"), QStringLiteral("6 h"), QStringLiteral("24 h")});
    picker_->setAccessibleName(QStringLiteral("Range"));
    picker_->setFixedWidth(220);
    // Segment 2 is 24 h, matching the initial value of hours.
    picker_->setCurrentIndex(2);
    header->addWidget(picker_);
    header->addStretch(1);
    auto secondary = [](const QPalette &p) { return Theme::secondary(p); };
    peakItem_ = symbolLabel(QStringLiteral("arrow.up.to.line"), SystemStyle::callout(), secondary, &peak_);
    peak_->setObjectName(QStringLiteral("peak"));
    header->addWidget(peakItem_);
    heaviestItem_ = symbolLabel(QStringLiteral("crown"), SystemStyle::callout(), secondary, &heaviest_);
    heaviest_->setObjectName(QStringLiteral("heaviest"));
    header->addWidget(heaviestItem_);
    column->addLayout(header);

    // 2–3. The chart cards.
    auto chartCard = [&](const QString &title, HistoryChart *chart) {
        auto *body = new QWidget;
        auto *stack = new QVBoxLayout(body);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        QLabel *heading = plainLabel(SystemStyle::headline());
        heading->setText(title);
        stack->addWidget(heading);
        stack->addWidget(chart);
        column->addWidget(glassCard(body, 16));
    };
    totalChart_ = new TotalChart;
    byAppChart_ = new ByAppChart;
    chartCard(QStringLiteral("Total memory used"), totalChart_);
    chartCard(QStringLiteral("By app"), byAppChart_);
    // The casts give the braced list a single element type; two different pointer types would not
    // compile here.
    for (HistoryChart *chart : {static_cast<HistoryChart *>(totalChart_), static_cast<HistoryChart *>(byAppChart_)}) {
        // The scrolled content is the parent, so read-outs move with the charts when the page
        // scrolls.
        chart->setReadoutParent(content);
        chart->setHoverHandler([this](std::optional<Core::Date> date) { setHoverDate(date); });
    }

    // 4. Possible leaks.
    auto *leaks = new QWidget;
    auto *leakColumn = new QVBoxLayout(leaks);
    leakColumn->setContentsMargins(0, 0, 0, 0);
    leakColumn->setSpacing(6);
    QLabel *leakTitle = nullptr;
    QWidget *titleItem =
        symbolLabel(QStringLiteral("drop.triangle"), SystemStyle::headline(), SystemStyle::orange, &leakTitle);
    leakTitle->setText(QStringLiteral("Possible leaks"));
    leakColumn->addWidget(titleItem, 0, Qt::AlignLeft);
    // The rows have a box of their own, so refresh can add and remove labels without touching the
    // card's title.
    leakRowsBox_ = new QWidget;
    auto *rows = new QVBoxLayout(leakRowsBox_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    leakColumn->addWidget(leakRowsBox_);
    leaksCard_ = glassCard(leaks, 16);
    column->addWidget(leaksCard_);
    column->addStretch(1);
    stack_->addWidget(scroll_);

    connect(picker_, &SegmentedControl::activated, this, [this](int index) { setHours(rangeHours[index]); });
}

void HistoryView::refresh()
{
    // The clock is read on each refresh, so the range ends at the present moment rather than at
    // the time the page was made.
    prepared_ = HistoryRules::prepare(history_.samples(), history_.appNames(), hours, now_());
    // Returning early leaves the old chart contents in place behind the empty view; the next
    // refresh with data replaces them.
    if (prepared_.empty) {
        stack_->setCurrentWidget(empty_);
        return;
    }
    stack_->setCurrentWidget(scroll_);
    // Turns the hours back into a segment index, 6 giving 1, so a range set from code also moves
    // the picker. hours must be one of the table's values.
    const int index = int(std::find(std::begin(rangeHours), std::end(rangeHours), hours) - std::begin(rangeHours));
    picker_->setCurrentIndex(index);

    // The whole item is hidden, not just its text, or the symbol would stand alone.
    peakItem_->setVisible(prepared_.peak.has_value());
    if (prepared_.peak)
        peak_->setText(HistoryRules::peakText(*prepared_.peak));
    heaviestItem_->setVisible(prepared_.heaviestName.has_value());
    if (prepared_.heaviestName)
        heaviest_->setText(HistoryRules::heaviestText(*prepared_.heaviestName));

    // The charts work in gigabytes: 17179869184 bytes become 16.
    totalChart_->setData(prepared_.total, prepared_.peak, double(physicalMemory_) / gib);
    byAppChart_->setData(prepared_);

    const QStringList rows = HistoryRules::leakRows(history_.leaking(), history_.appNames());
    leaksCard_->setVisible(!rows.isEmpty());
    auto *layout = static_cast<QVBoxLayout *>(leakRowsBox_->layout());
    // Labels are reused between refreshes, and only the difference is created or deleted. Going
    // from three rows to one deletes the last two, and a deleted label leaves its layout by
    // itself.
    while (leakLabels_.size() < rows.size()) {
        QLabel *row = plainLabel(SystemStyle::body());
        row->setWordWrap(true);
        layout->addWidget(row);
        leakLabels_ << row;
    }
    while (leakLabels_.size() > rows.size())
        delete leakLabels_.takeLast();
    for (qsizetype i = 0; i < rows.size(); ++i)
        leakLabels_[i]->setText(rows[i]);
}

QStringList HistoryView::shownLeakRows() const
{
    QStringList out;
    // isHidden tells whether the card itself was hidden; isVisible would also be false whenever
    // the page is not on screen.
    if (leaksCard_->isHidden())
        return out;
    for (const QLabel *row : leakLabels_)
        out << row->text();
    return out;
}
