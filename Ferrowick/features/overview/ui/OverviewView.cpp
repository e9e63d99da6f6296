#include "Ferrowick/features/overview/ui/OverviewView.h"

#include "Core/ByteCount.h"
#include "Ferrowick/ui/AppIcon.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/features/clean/CleanStore.h"
#include "Ferrowick/features/docker/DockerStore.h"
#include "Ferrowick/ui/GlassCard.h"
#include "Ferrowick/ui/HealthDot.h"
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/ui/MemoryRing.h"
#include "Ferrowick/features/projects/ProjectsStore.h"
#include "Ferrowick/ui/Sparkline.h"
#include "Ferrowick/ui/Theme.h"
#include "Ferrowick/features/vitals/ui/TopEnergyCard.h"
#include "Ferrowick/features/vitals/VitalsStore.h"
#include "Ferrowick/features/vitals/ui/VitalsView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kPagePadding = 22;
constexpr int kBlockSpacing = 18;
constexpr int kCardSpacing = 14;
constexpr int kTileMinWidth = 200;

void setSecondary(QWidget *w) { SystemStyle::setSecondaryText(w); }

QIcon tinted(const QString &symbol, const QColor &colour, const QWidget *w)
{
    return QIcon(Theme::symbol(symbol, colour, 14, w->devicePixelRatioF()));
}

QLabel *label(const QString &text, const QFont &font, QWidget *parent = nullptr)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    return l;
}

// One line of text, cut short with an ellipsis when it does not fit.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString &text, const QFont &font)
    {
        setText(text);
        setFont(font);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
};

// A button without chrome: its whole rectangle reacts to the click.
class PlainButton : public QAbstractButton {
public:
    explicit PlainButton(QWidget *parent = nullptr) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }

protected:
    void paintEvent(QPaintEvent *) override {}
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

// Adaptive columns, each at least 200 points wide, as many as fit.
class TileGrid : public QWidget {
public:
    explicit TileGrid(QWidget *parent = nullptr) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void addTile(QWidget *tile)
    {
        tile->setParent(this);
        tiles_ << tile;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layoutFor(width, false); }
    QSize sizeHint() const override { return {4 * kTileMinWidth + 3 * kCardSpacing, heightForWidth(800)}; }
    // One row at least; the real height follows the width.
    QSize minimumSizeHint() const override { return {kTileMinWidth, heightForWidth(4 * kTileMinWidth)}; }

protected:
    void resizeEvent(QResizeEvent *) override { layoutFor(width(), true); }

private:
    int columns(int width) const
    {
        return std::max(1, (width + kCardSpacing) / (kTileMinWidth + kCardSpacing));
    }
    int layoutFor(int width, bool place) const
    {
        if (tiles_.isEmpty())
            return 0;
        const int cols = columns(width);
        const qreal tileWidth = (width - kCardSpacing * (cols - 1)) / qreal(cols);
        int y = 0;
        for (qsizetype start = 0; start < tiles_.size(); start += cols) {
            int rowHeight = 0;
            for (qsizetype i = start; i < std::min<qsizetype>(start + cols, tiles_.size()); ++i)
                rowHeight = std::max(rowHeight, tiles_[i]->sizeHint().height());
            for (qsizetype i = start; place && i < std::min<qsizetype>(start + cols, tiles_.size()); ++i) {
                const int col = int(i - start);
                const int x = int(std::lround(col * (tileWidth + kCardSpacing)));
                const int right = int(std::lround(col * (tileWidth + kCardSpacing) + tileWidth));
                tiles_[i]->setGeometry(x, y, right - x, rowHeight);
            }
            y += rowHeight + kCardSpacing;
        }
        return y - kCardSpacing;
    }

    QList<QWidget *> tiles_;
};

// A link-styled button in caption size, in the link colour of the moment
// (the section's tint inside the main window).
class LinkButton : public QAbstractButton {
public:
    explicit LinkButton(const QString &title)
    {
        setText(title);
        setFont(SystemStyle::caption());
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(2, 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor tone = palette().color(QPalette::Link);
        if (isDown())
            tone = Theme::withOpacity(tone, 0.6);
        p.setPen(tone);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

void clear(QVBoxLayout *list)
{
    while (QLayoutItem *item = list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace


OverviewView::OverviewView(AppModel &model, QWidget *parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("OverviewView"));
    build();
    refresh();

    connect(&model_, &AppModel::snapshotChanged, this, &OverviewView::scheduleRefresh);
    VitalsStore &vitals = model_.vitals();
    for (auto signal : {&VitalsStore::latestChanged, &VitalsStore::cpuChanged, &VitalsStore::gpuChanged,
                        &VitalsStore::netInChanged, &VitalsStore::diskWriteChanged})
        connect(&vitals, signal, this, &OverviewView::scheduleRefresh);
    connect(&model_.docker(), &DockerStore::containersChanged, this, &OverviewView::scheduleRefresh);
    connect(&model_.clean(), &CleanStore::measurementsChanged, this, &OverviewView::scheduleRefresh);
    connect(&model_.clean(), &CleanStore::measuringChanged, this, &OverviewView::scheduleRefresh);
    connect(&model_.localhost(), &LocalhostStore::showSystemChanged, this, &OverviewView::scheduleRefresh);
    connect(&model_.projects(), &ProjectsStore::pidTreesChanged, this, &OverviewView::scheduleRefresh);
}

// ---------------------------------------------------------------------------
// What the page says

QString OverviewView::verdict(const Core::MemoryStats &memory)
{
    if (memory.pressure == Core::PressureLevel::critical)
        return QStringLiteral("Memory is critically low");
    if (memory.pressure == Core::PressureLevel::warning)
        return QStringLiteral("Memory is under pressure");
    if (memory.total == 0)
        return QStringLiteral("Plenty of headroom");
    if (double(memory.used) / double(memory.total) > 0.85)
        return QStringLiteral("Memory is full but healthy");
    return QStringLiteral("Plenty of headroom");
}

QString OverviewView::gigabytes(quint64 bytes) { return QString::asprintf("%.1f GB", double(bytes) / 1073741824.0); }

QString OverviewView::memoryDetails(const Core::MemoryStats &memory)
{
    return gigabytes(memory.used) + QStringLiteral(" of ") + gigabytes(memory.total) + QStringLiteral(" used \u00B7 ") +
           gigabytes(memory.swapUsed) + QStringLiteral(" swap");
}

std::optional<QString> OverviewView::quitAppTitle(const QList<Core::AppGroup> &groups)
{
    if (groups.isEmpty())
        return std::nullopt;
    const Core::AppGroup &heaviest = groups.first();
    return QStringLiteral("Quit ") + heaviest.name + QStringLiteral(" (") + Core::ByteCount::memory(heaviest.footprint) +
           u')';
}

std::optional<QString> OverviewView::quitOrphansTitle(const QList<Core::Orphan> &orphans)
{
    if (orphans.isEmpty())
        return std::nullopt;
    const qsizetype n = orphans.size();
    return QStringLiteral("Quit %1 orphan").arg(n) + (n == 1 ? QString() : QStringLiteral("s"));
}

QList<ProcessControl::Target> OverviewView::orphanTargets(const QList<Core::Orphan> &orphans)
{
    QList<ProcessControl::Target> targets;
    targets.reserve(orphans.size());
    for (const auto &o : orphans)
        targets << ProcessControl::Target{o.process.pid, o.process.startTime};
    return targets;
}

const QList<OverviewView::Tile> &OverviewView::tiles()
{
    using SystemStyle::Colour;
    static const QList<Tile> table{
        {QStringLiteral("CPU"), QStringLiteral("cpu"), Colour::blue, 1.0, Section::vitals},
        {QStringLiteral("GPU"), QStringLiteral("square.stack.3d.up"), Colour::pink, 1.0, Section::vitals},
        {QStringLiteral("Network"), QStringLiteral("arrow.down"), Colour::teal, std::nullopt, Section::vitals},
        {QStringLiteral("Disk"), QStringLiteral("internaldrive"), Colour::indigo, std::nullopt, Section::clean},
    };
    return table;
}

QString OverviewView::networkText(double bytesPerSecond)
{
    // Truncated to whole bytes; a reading outside what a byte count holds
    // shows as its nearest end rather than as garbage.
    quint64 bytes = 0;
    if (std::isfinite(bytesPerSecond) && bytesPerSecond > 0) {
        constexpr double top = double(std::numeric_limits<qint64>::max());
        bytes = bytesPerSecond >= top ? quint64(std::numeric_limits<qint64>::max()) : quint64(bytesPerSecond);
    }
    return Core::ByteCount::binaryKBtoGB(bytes) + QStringLiteral("/s");
}

QString OverviewView::tileValue(TileIndex tile, const Core::VitalsSample &latest)
{
    switch (tile) {
    case cpuTile: return percentString(latest.cpu);
    case gpuTile: return latest.gpu ? percentString(*latest.gpu) : QStringLiteral("\u2014");
    case networkTile: return networkText(latest.netInPerSec);
    case diskTile: return Core::ByteCount::memory(latest.diskFree) + QStringLiteral(" free");
    }
    return {};
}

QList<double> OverviewView::tileHistory(TileIndex tile, const VitalsStore &vitals)
{
    switch (tile) {
    case cpuTile: return vitals.cpu().elements();
    case gpuTile: return vitals.gpu().elements();
    case networkTile: return vitals.netIn().elements();
    case diskTile: return vitals.diskWrite().elements();
    }
    return {};
}

QList<Core::AppGroup> OverviewView::heaviest(const QList<Core::AppGroup> &groups)
{
    return groups.mid(0, std::min(groups.size(), listLimit));
}

QList<PortRow> OverviewView::shownServers(const QList<PortRow> &rows)
{
    return rows.mid(0, std::min(rows.size(), listLimit));
}

QString OverviewView::serverName(const PortRow &row) { return row.container.value_or(row.ownerName); }

QString OverviewView::portText(quint16 port) { return u':' + QString::number(port); }

QString OverviewView::openServerAccessibleName(quint16 port)
{
    return QStringLiteral("Open localhost:%1 in browser").arg(port);
}

QString OverviewView::containersText(bool installed, std::optional<bool> available,
                                     const QList<Core::Container> &containers)
{
    if (!installed)
        return QStringLiteral("Docker isn't installed.");
    if (available == false)
        return QStringLiteral("Docker isn't running.");
    const auto running = std::count_if(containers.cbegin(), containers.cend(),
                                       [](const Core::Container &c) { return c.state == u"running"; });
    const auto stopped = containers.size() - running;
    return QStringLiteral("%1 running \u00B7 %2 stopped").arg(running).arg(stopped);
}

QString OverviewView::reclaimableText(bool measuring, bool measured, quint64 totalMeasured)
{
    if (measuring)
        return QStringLiteral("Measuring dev caches…");
    if (measured)
        return Core::ByteCount::memory(totalMeasured) + QStringLiteral(" in dev caches");
    return QStringLiteral("Open Clean to measure caches.");
}

// ---------------------------------------------------------------------------
// The page

namespace {

// A card with a header: its title, and "Show" to open its page.
GlassCard *sectionCard(const QString &title, std::function<void()> show, QVBoxLayout **body)
{
    auto *card = new GlassCard(16);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(label(title, SystemStyle::headline()));
    header->addStretch(1);
    auto *open = new LinkButton(QStringLiteral("Show"));
    QObject::connect(open, &QAbstractButton::clicked, card, std::move(show));
    header->addWidget(open);
    column->addLayout(header);
    // The lines below the header, which the page rebuilds.
    auto *lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(8);
    column->addLayout(lines);
    *body = lines;
    return card;
}

QHBoxLayout *cardRow()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kCardSpacing);
    return row;
}

void addShare(QHBoxLayout *row, QWidget *card)
{
    // Equal shares of the row, whatever each card would like.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    row->addWidget(card, 1, Qt::AlignTop);
}

} // namespace

void OverviewView::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kPagePadding, kPagePadding, kPagePadding, kPagePadding);
    column->setSpacing(kBlockSpacing);
    scroll->setWidget(content);

    // 1. Memory.
    auto *memoryCard = new GlassCard(16);
    auto *memoryRow = new QHBoxLayout(memoryCard);
    memoryRow->setContentsMargins(0, 0, 0, 0);
    memoryRow->setSpacing(22);
    ring_ = new MemoryRing;
    ring_->setFixedSize(130, 130);
    memoryRow->addWidget(ring_, 0, Qt::AlignVCenter);
    auto *memoryText = new QVBoxLayout;
    memoryText->setSpacing(8);
    memoryText->addStretch(1);
    verdict_ = label(QString(), Theme::font(17, QFont::DemiBold));
    memoryText->addWidget(verdict_);
    details_ = label(QString(), SystemStyle::body());
    setSecondary(details_);
    memoryText->addWidget(details_);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    quitApp_ = new QPushButton;
    SystemStyle::followPalette(quitApp_, [](QWidget *w) {
        static_cast<QPushButton *>(w)->setIcon(tinted(QStringLiteral("xmark.circle"), Theme::primary(w->palette()), w));
    });
    connect(quitApp_, &QPushButton::clicked, this, &OverviewView::quitHeaviest);
    actions->addWidget(quitApp_);
    quitOrphans_ = new QPushButton;
    SystemStyle::followPalette(quitOrphans_, [](QWidget *w) {
        static_cast<QPushButton *>(w)->setIcon(
            tinted(QStringLiteral("person.fill.questionmark"), Theme::primary(w->palette()), w));
    });
    connect(quitOrphans_, &QPushButton::clicked, this, &OverviewView::quitOrphans);
    actions->addWidget(quitOrphans_);
    actions->addStretch(1);
    memoryText->addLayout(actions);
    memoryText->addStretch(1);
    memoryRow->addLayout(memoryText, 0);
    memoryRow->addStretch(1);
    column->addWidget(memoryCard);

    // 2. Vitals tiles.
    auto *grid = new TileGrid;
    for (qsizetype i = 0; i < tiles().size(); ++i) {
        const Tile &tile = tiles()[i];
        auto *button = new PlainButton;
        button->setAccessibleName(tile.title);
        auto *frame = new QVBoxLayout(button);
        frame->setContentsMargins(0, 0, 0, 0);
        auto *card = new GlassCard(14);
        frame->addWidget(card);
        auto *stack = new QVBoxLayout(card);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        auto *heading = new QHBoxLayout;
        heading->setSpacing(4);
        auto *icon = new QLabel;
        SystemStyle::setSymbol(icon, tile.symbol, 11, [](const QPalette &p) { return Theme::secondary(p); });
        heading->addWidget(icon);
        QLabel *title = label(tile.title, SystemStyle::caption());
        setSecondary(title);
        heading->addWidget(title);
        heading->addStretch(1);
        stack->addLayout(heading);
        QLabel *value = label(QString(), Theme::font(15, QFont::DemiBold));
        stack->addWidget(value);
        auto *line = new Sparkline;
        line->setMaxValue(tile.maxValue);
        SystemStyle::followPalette(line, [colour = tile.colour](QWidget *w) {
            auto *chart = static_cast<Sparkline *>(w);
            chart->setColor(SystemStyle::colour(colour, w->palette()));
            chart->setSecondaryColor(SystemStyle::colour(SystemStyle::Colour::purple, w->palette()));
        });
        line->setFixedHeight(36);
        stack->addWidget(line);
        const Section section = tile.section;
        connect(button, &QAbstractButton::clicked, this, [this, section] { model_.setSelection(section); });
        grid->addTile(button);
        tileButtons_ << button;
        tileValues_ << value;
        tileLines_ << line;
    }
    column->addWidget(grid);

    // 3. Heaviest apps and local servers.
    QHBoxLayout *third = cardRow();
    addShare(third, sectionCard(QStringLiteral("Heaviest apps"), [this] { model_.setSelection(Section::memory); },
                                &heaviestList_));
    addShare(third, sectionCard(QStringLiteral("Local servers"), [this] { model_.setSelection(Section::localhost); },
                                &serverList_));
    column->addLayout(third);

    // 4. Containers, top energy and reclaimable space.
    QHBoxLayout *fourth = cardRow();
    QVBoxLayout *containersBody = nullptr;
    addShare(fourth, sectionCard(QStringLiteral("Containers"), [this] { model_.setSelection(Section::docker); },
                                 &containersBody));
    containers_ = label(QString(), SystemStyle::body());
    setSecondary(containers_);
    containersBody->addWidget(containers_);
    energy_ = new TopEnergyCard(model_, 3);
    addShare(fourth, energy_);
    QVBoxLayout *reclaimBody = nullptr;
    addShare(fourth, sectionCard(QStringLiteral("Reclaimable"), [this] { model_.setSelection(Section::clean); },
                                 &reclaimBody));
    reclaimable_ = label(QString(), SystemStyle::body());
    setSecondary(reclaimable_);
    reclaimBody->addWidget(reclaimable_);
    column->addLayout(fourth);
    column->addStretch(1);
}

void OverviewView::scheduleRefresh()
{
    // Several stores change in one pass: draw once after all of them.
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshPending_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void OverviewView::refresh()
{
    refreshMemory();
    refreshTiles();
    refreshHeaviest();
    refreshServers();
    const DockerStore &docker = model_.docker();
    containers_->setText(containersText(docker.installed(), docker.available(), docker.containers()));
    const CleanStore &clean = model_.clean();
    reclaimable_->setText(
        reclaimableText(!clean.measuring().isEmpty(), !clean.measurements().isEmpty(), clean.totalMeasured()));
    static_cast<TopEnergyCard *>(energy_)->refresh();
}

void OverviewView::refreshMemory()
{
    const Snapshot &snapshot = model_.snapshot();
    ring_->setStats(snapshot.memory);
    verdict_->setText(verdict(snapshot.memory));
    details_->setText(memoryDetails(snapshot.memory));

    // The quick actions act on what the page shows now, even if the click
    // comes after a newer pass.
    const auto appTitle = quitAppTitle(snapshot.groups);
    quitTarget_ = appTitle ? std::optional(snapshot.groups.first()) : std::nullopt;
    quitApp_->setText(appTitle.value_or(QString()));
    quitApp_->setVisible(appTitle.has_value());
    const auto orphansTitle = quitOrphansTitle(snapshot.orphans);
    orphanTargets_ = snapshot.orphans;
    quitOrphans_->setText(orphansTitle.value_or(QString()));
    quitOrphans_->setVisible(orphansTitle.has_value());
}

void OverviewView::refreshTiles()
{
    const VitalsStore &vitals = model_.vitals();
    for (qsizetype i = 0; i < tiles().size(); ++i) {
        const auto tile = TileIndex(i);
        tileValues_[i]->setText(tileValue(tile, vitals.latest()));
        tileLines_[i]->setValues(tileHistory(tile, vitals));
    }
}

void OverviewView::refreshHeaviest()
{
    const QList<Core::AppGroup> next = heaviest(model_.snapshot().groups);
    if (heaviestBuilt_ && next == heaviestShown_)
        return; // nothing changed: keep the rows the pointer may be on
    heaviestBuilt_ = true;
    heaviestShown_ = next;
    clear(heaviestList_);
    for (const auto &g : heaviestShown_) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *icon = new AppIcon(g.bundlePath.value_or(g.key), g.isApp);
        icon->setFixedSize(20, 20);
        line->addWidget(icon);
        auto *name = new ElidedLabel(g.name, SystemStyle::body());
        name->setObjectName(QStringLiteral("name"));
        line->addWidget(name, 1);
        QLabel *figure = label(Core::ByteCount::memory(g.footprint), SystemStyle::body());
        figure->setObjectName(QStringLiteral("figure"));
        SystemStyle::setTextTone(figure, [weight = g.weight()](const QPalette &p) { return weightColor(weight, p); });
        line->addWidget(figure);
        heaviestList_->addWidget(row);
    }
}

void OverviewView::refreshServers()
{
    const QList<PortRow> rows = model_.localhost().rows(model_.snapshot(), model_.projects().pidTrees(),
                                                        model_.docker().hostPortMap());
    const QList<PortRow> next = shownServers(rows);
    if (serversBuilt_ && next == serversShown_)
        return;
    serversBuilt_ = true;
    serversShown_ = next;
    clear(serverList_);
    if (serversShown_.isEmpty()) {
        QLabel *none = label(QStringLiteral("Nothing listening."), SystemStyle::body());
        none->setObjectName(QStringLiteral("empty"));
        setSecondary(none);
        serverList_->addWidget(none);
        return;
    }
    for (const PortRow &server : serversShown_) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new HealthDot(server.health));
        QLabel *port = label(portText(server.port.port), SystemStyle::body());
        port->setObjectName(QStringLiteral("port"));
        port->setFixedWidth(60);
        line->addWidget(port);
        auto *name = new ElidedLabel(serverName(server), SystemStyle::body());
        name->setObjectName(QStringLiteral("name"));
        line->addWidget(name, 1);
        auto *open = new QToolButton;
        open->setObjectName(QStringLiteral("open"));
        open->setAutoRaise(true);
        open->setCursor(Qt::PointingHandCursor);
        SystemStyle::followPalette(open, [](QWidget *w) {
            static_cast<QToolButton *>(w)->setIcon(
                tinted(QStringLiteral("arrow.up.right.square"), w->palette().color(QPalette::Link), w));
        });
        open->setToolTip(QStringLiteral("Open in Browser"));
        open->setAccessibleName(openServerAccessibleName(server.port.port));
        const quint16 number = server.port.port;
        connect(open, &QToolButton::clicked, this, [this, number] { model_.localhost().open(number); });
        line->addWidget(open);
        serverList_->addWidget(row);
    }
}

void OverviewView::quitHeaviest()
{
    // Start-time checked: a pid that changed hands since is left alone.
    if (quitTarget_)
        ProcessControl::quit(*quitTarget_, false);
}

void OverviewView::quitOrphans()
{
    if (!orphanTargets_.isEmpty())
        ProcessControl::killTree(orphanTargets(orphanTargets_), false);
}

QStringList OverviewView::heaviestLines() const
{
    QStringList lines;
    for (int i = 0; i < heaviestList_->count(); ++i) {
        QWidget *row = heaviestList_->itemAt(i)->widget();
        auto *name = row ? row->findChild<QLabel *>(QStringLiteral("name")) : nullptr;
        auto *figure = row ? row->findChild<QLabel *>(QStringLiteral("figure")) : nullptr;
        if (name && figure)
            lines << name->text() + u' ' + figure->text();
    }
    return lines;
}

QStringList OverviewView::serverLines() const
{
    QStringList lines;
    for (int i = 0; i < serverList_->count(); ++i) {
        QWidget *row = serverList_->itemAt(i)->widget();
        if (auto *empty = qobject_cast<QLabel *>(row); empty && empty->objectName() == u"empty") {
            lines << empty->text();
            continue;
        }
        auto *port = row ? row->findChild<QLabel *>(QStringLiteral("port")) : nullptr;
        auto *name = row ? row->findChild<QLabel *>(QStringLiteral("name")) : nullptr;
        if (port && name)
            lines << port->text() + u' ' + name->text();
    }
    return lines;
}

QList<QAbstractButton *> OverviewView::openServerButtons() const
{
    QList<QAbstractButton *> buttons;
    for (int i = 0; i < serverList_->count(); ++i) {
        if (QWidget *row = serverList_->itemAt(i)->widget())
            if (auto *open = row->findChild<QAbstractButton *>(QStringLiteral("open")))
                buttons << open;
    }
    return buttons;
}

QString OverviewView::containersLine() const { return containers_->text(); }

QString OverviewView::reclaimableLine() const { return reclaimable_->text(); }
