#include "Ferrowick/features/history/ui/HistoryView.h"

#include "Format/Format.h"
#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/features/history/ui/HistoryCharts.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/ui/ClearScrollArea.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Ferrowick/ui/GlassCard.h"
#include "Ferrowick/ui/SegmentedControl.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Platform/proc/MemInfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr double gib = 1073741824.0;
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
    SystemStyle::setSymbol(image, symbol, QFontMetricsF(font).height() * 0.85, tone);
    row->addWidget(image);
    QLabel *label = plainLabel(font);
    SystemStyle::setTextTone(label, tone);
    row->addWidget(label);
    *textOut = label;
    return item;
}

} // namespace

// --- Values ---

QString HistoryView::Point::id() const
{
    return series + u'|' + plainNumberString(t.secondsSince1970);
}

QStringList HistoryView::Prepared::domain() const
{
    QStringList out;
    out.reserve(topApps.size());
    for (const QString &key : topApps)
        out << labels.value(key);
    return out;
}

// --- Preparation ---

HistoryView::Prepared HistoryView::prepare(const QList<Core::HistorySample> &samples,
                                           const QHash<QString, QString> &appNames, int hours, Core::Date now)
{
    Prepared out;
    const Core::Date cutoff = now.addingTimeInterval(-double(hours) * 3600);
    QList<const Core::HistorySample *> range;
    range.reserve(samples.size());
    for (const Core::HistorySample &s : samples) {
        if (s.t >= cutoff)
            range << &s;
    }
    out.rangeCount = range.size();
    out.empty = range.size() < 3;
    if (out.empty)
        return out;
    out.bucket = range.size() > downsampleAbove ? downsampleBucket : 0;

    QList<SeriesPoint> total;
    total.reserve(range.size());
    for (const auto *s : std::as_const(range))
        total.append({s->t, double(s->used) / gib});
    out.total = Core::HistoryMath::downsample(total, out.bucket);

    QHash<QString, quint64> peaks;
    for (const auto *s : std::as_const(range)) {
        for (auto it = s->apps.cbegin(); it != s->apps.cend(); ++it) {
            quint64 &peak = peaks[it.key()];
            peak = std::max(peak, it.value());
        }
    }
    // Heaviest first; equal peaks in key order, so the choice is the same
    // every time.
    QList<QPair<QString, quint64>> ranked;
    ranked.reserve(peaks.size());
    for (auto it = peaks.cbegin(); it != peaks.cend(); ++it)
        ranked.append({it.key(), it.value()});
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    for (qsizetype i = 0; i < std::min(topCount, ranked.size()); ++i)
        out.topApps << ranked[i].first;

    QSet<QString> plainNames;
    for (const QString &key : std::as_const(out.topApps)) {
        const QString name = displayName(key, appNames);
        if (plainNames.contains(name)) {
            out.labels.insert(key, name + QStringLiteral(" (") + shortName(key) + u')');
        } else {
            plainNames.insert(name);
            out.labels.insert(key, name);
        }
    }

    for (const QString &key : std::as_const(out.topApps)) {
        QList<SeriesPoint> series;
        for (const auto *s : std::as_const(range)) {
            const auto it = s->apps.constFind(key);
            if (it != s->apps.cend())
                series.append({s->t, double(*it) / gib});
        }
        series = Core::HistoryMath::downsample(series, out.bucket);
        const QString label = out.labels.value(key);
        for (const auto &[t, gb] : std::as_const(series))
            out.appPoints.append(Point{t, label, gb});
        out.appSeries << series;
    }

    for (const auto &point : std::as_const(out.total)) {
        if (!out.peak || point.second > out.peak->second)
            out.peak = point;
    }
    if (!out.topApps.isEmpty())
        out.heaviestName = displayName(out.topApps.first(), appNames);
    return out;
}

QString HistoryView::shortName(const QString &key)
{
    if (key.contains(u'/')) {
        QString last = key.mid(key.lastIndexOf(u'/') + 1);
        return last.remove(QStringLiteral(".app"));
    }
    const QStringList parts = key.split(u'.', Qt::SkipEmptyParts);
    return parts.isEmpty() ? key : parts.last();
}

QString HistoryView::displayName(const QString &key, const QHash<QString, QString> &appNames)
{
    const auto it = appNames.constFind(key);
    return it != appNames.cend() ? *it : shortName(key);
}

QString HistoryView::timeFormat(const QLocale &locale) { return shortTimeFormat(locale); }

QString HistoryView::timeText(Core::Date date, const QLocale &locale) { return shortTimeString(date, locale); }

QString HistoryView::peakText(const SeriesPoint &peak, const QLocale &locale)
{
    return QStringLiteral("Peak ") + gigabyteValueString(peak.second) + QStringLiteral(" at ") +
           timeText(peak.first, locale);
}

QString HistoryView::heaviestText(const QString &name) { return QStringLiteral("Heaviest: ") + name; }

QStringList HistoryView::leakRows(const QHash<QString, double> &leaking, const QHash<QString, QString> &appNames)
{
    QList<QPair<QString, double>> ranked;
    for (auto it = leaking.cbegin(); it != leaking.cend(); ++it)
        ranked.append({it.key(), it.value()});
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QStringList rows;
    for (const auto &[key, rate] : std::as_const(ranked)) {
        // Whole bytes, cut toward zero; a rate outside what a byte count can
        // hold is shown at its nearest end.
        const double whole = std::isfinite(rate) ? std::trunc(std::clamp(rate, 0.0, 9.2e18)) : 0.0;
        rows << displayName(key, appNames) + QStringLiteral(" is growing about ") +
                    byteString(quint64(whole)) + QStringLiteral(" per hour");
    }
    return rows;
}

const QList<QColor> &HistoryView::palette()
{
    static const QList<QColor> colours{Theme::rgb(0, 122, 255),  Theme::rgb(52, 199, 89),  Theme::rgb(255, 149, 0),
                                       Theme::rgb(175, 82, 222), Theme::rgb(255, 59, 48), Theme::rgb(48, 176, 199)};
    return colours;
}

qsizetype HistoryView::nearest(const QList<SeriesPoint> &series, Core::Date date)
{
    qsizetype best = -1;
    double bestDistance = 0;
    for (qsizetype i = 0; i < series.size(); ++i) {
        const double distance = std::fabs(series[i].first.timeIntervalSince(date));
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

QList<HistoryView::ReadoutRow> HistoryView::byAppReadout(const Prepared &prepared, Core::Date ruleDate)
{
    const double tolerance = std::max(60.0, prepared.bucket);
    const QStringList domain = prepared.domain();
    QList<ReadoutRow> rows;
    for (qsizetype i = 0; i < domain.size(); ++i) {
        const QList<SeriesPoint> &series = prepared.appSeries.value(i);
        const qsizetype at = nearest(series, ruleDate);
        if (at < 0 || std::fabs(series[at].first.timeIntervalSince(ruleDate)) > tolerance)
            continue;
        rows.append({domain[i], palette().at(i % palette().size()), series[at].second});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const ReadoutRow &a, const ReadoutRow &b) { return a.gb > b.gb; });
    return rows;
}

// --- The page ---

HistoryView::HistoryView(AppModel &model, QWidget *parent)
    : HistoryView(model, &Core::Date::now, installedMemory(), parent)
{
}

HistoryView::HistoryView(AppModel &model, Clock now, quint64 physicalMemory, QWidget *parent)
    : QWidget(parent), model_(model), now_(std::move(now)), physicalMemory_(physicalMemory)
{
    setObjectName(QStringLiteral("HistoryView"));
    build();
    GuardStore &guard = model_.guardStore();
    connect(&guard, &GuardStore::historySamplesChanged, this, &HistoryView::refresh);
    connect(&guard, &GuardStore::appNamesChanged, this, &HistoryView::refresh);
    connect(&guard, &GuardStore::leakingChanged, this, &HistoryView::refresh);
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
    for (HistoryChart *chart : {static_cast<HistoryChart *>(totalChart_), static_cast<HistoryChart *>(byAppChart_)}) {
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
    const GuardStore &guard = model_.guardStore();
    prepared_ = prepare(guard.historySamples(), guard.appNames(), hours, now_());
    if (prepared_.empty) {
        stack_->setCurrentWidget(empty_);
        return;
    }
    stack_->setCurrentWidget(scroll_);
    const int index = int(std::find(std::begin(rangeHours), std::end(rangeHours), hours) - std::begin(rangeHours));
    picker_->setCurrentIndex(index);

    peakItem_->setVisible(prepared_.peak.has_value());
    if (prepared_.peak)
        peak_->setText(peakText(*prepared_.peak));
    heaviestItem_->setVisible(prepared_.heaviestName.has_value());
    if (prepared_.heaviestName)
        heaviest_->setText(heaviestText(*prepared_.heaviestName));

    totalChart_->setData(prepared_.total, prepared_.peak, double(physicalMemory_) / gib);
    byAppChart_->setData(prepared_);

    const QStringList rows = leakRows(guard.leaking(), guard.appNames());
    leaksCard_->setVisible(!rows.isEmpty());
    auto *layout = static_cast<QVBoxLayout *>(leakRowsBox_->layout());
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
    if (leaksCard_->isHidden())
        return out;
    for (const QLabel *row : leakLabels_)
        out << row->text();
    return out;
}
