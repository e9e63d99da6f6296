// What a big scan result costs the clean page: the duplicates pane with
// 5 000 sets (three copies each) and the large-files list with 10 000 rows.
// "show" builds the pane, hands it the result and draws it once on screen;
// "apply" hands an already shown pane a new result of the same size and
// draws it. Rows are a model drawn by a delegate, so only the rows in view
// are ever painted. Target: well under 100 ms for each.
#include "Ferrowick/features/clean/CleanStores.h"
#include "Ferrowick/features/clean/ui/CleanActions.h"
#include "Ferrowick/features/clean/ui/FileToolPane.h"
#include "Ferrowick/ui/AppIcon.h"

#include "BenchModel.h"
#include "PageBenchMain.h"

#include <QApplication>
#include <QListView>
#include <QSet>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr quint64 MiB = 1048576;

const CleanStores &stores()
{
    static QObject *owner = new QObject;
    static const CleanStores s =
        CleanStores::make(CleanEnvironment::desktop(*benchEnvironment().workspace, benchEnvironment().places), *owner);
    return s;
}

CleanActions inert()
{
    CleanActions a;
    a.confirm = [](QWidget *, const Confirmation &, std::function<void(bool)> answer) { answer(false); };
    a.reveal = [](const QString &) {};
    return a;
}

Core::FileEntry entry(const QString &path, quint64 size, double modified)
{
    Core::FileEntry f;
    f.path = path;
    f.size = size;
    f.modified = Core::Date{modified};
    return f;
}

QList<Core::FileEntry> largeFiles(int count, int generation)
{
    QList<Core::FileEntry> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out << entry(QStringLiteral("/home/ann/media/g%1/folder%2/movie-%3.mkv").arg(generation).arg(i % 97).arg(i),
                     quint64(count - i) * 101 * MiB, 1.6e9 + i);
    return out;
}

QList<Core::DuplicateSet> duplicateSets(int count, int generation)
{
    QList<Core::DuplicateSet> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        Core::DuplicateSet s;
        s.hash = QStringLiteral("g%1-set%2").arg(generation).arg(i);
        for (int k = 0; k < 3; ++k)
            s.files << entry(QStringLiteral("/home/ann/docs/g%1/copy%2/file-%3.bin").arg(generation).arg(k).arg(i),
                             quint64(count - i) * MiB + MiB, 1.6e9 + k);
        out << s;
    }
    return out;
}

// What the store ticks when a duplicates scan ends: every copy but the first.
QSet<QString> suggested(const QList<Core::DuplicateSet> &sets)
{
    QSet<QString> out;
    for (const auto &s : sets)
        for (qsizetype k = 1; k < s.files.size(); ++k)
            out.insert(s.files[k].path);
    return out;
}

// Icons are looked up in the background and cached; give every path the
// same ready image so the figures measure the pane, not the icon theme.
void quietIcons()
{
    AppIconCache::shared().setResolver([](const QString &) {
        QImage image(AppIconCache::imageSide, AppIconCache::imageSide, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::gray);
        return image;
    });
}

void drawn(FileToolPane &pane)
{
    pane.listView()->viewport()->repaint();
    QApplication::processEvents();
}

void showLargeFiles(benchmark::State &state)
{
    quietIcons();
    const QList<Core::FileEntry> files = largeFiles(10000, 0);
    for (auto _ : state) {
        auto pane = std::make_unique<FileListPane>(
            stores().large, stores().section, inert(),
            [] { return QStringLiteral("Files over 100 MB in your home folder"); },
            QStringLiteral("No files over 100 MB found."));
        pane->resize(1200, 800);
        pane->setFiles(files);
        pane->show();
        drawn(*pane);
    }
    state.counters["rows"] = 10000;
}
BENCHMARK(showLargeFiles)->Unit(benchmark::kMillisecond);

void applyLargeFiles(benchmark::State &state)
{
    quietIcons();
    const QList<Core::FileEntry> results[2] = {largeFiles(10000, 0), largeFiles(10000, 1)};
    FileListPane pane(
        stores().large, stores().section, inert(),
        [] { return QStringLiteral("Files over 100 MB in your home folder"); },
        QStringLiteral("No files over 100 MB found."));
    pane.resize(1200, 800);
    pane.setFiles(results[0]);
    pane.show();
    drawn(pane);
    int pass = 0;
    for (auto _ : state) {
        pane.setFiles(results[++pass % 2]);
        drawn(pane);
    }
    state.counters["rows"] = 10000;
}
BENCHMARK(applyLargeFiles)->Unit(benchmark::kMillisecond);

void showDuplicates(benchmark::State &state)
{
    quietIcons();
    const QList<Core::DuplicateSet> sets = duplicateSets(5000, 0);
    for (auto _ : state) {
        stores().duplicates.setSelectedFiles(suggested(sets));
        auto pane = std::make_unique<DuplicatesPane>(stores().duplicates, stores().section, inert());
        pane->resize(1200, 800);
        pane->setSets(sets);
        pane->show();
        drawn(*pane);
    }
    stores().duplicates.setSelectedFiles({});
    state.counters["sets"] = 5000;
}
BENCHMARK(showDuplicates)->Unit(benchmark::kMillisecond);

void applyDuplicates(benchmark::State &state)
{
    quietIcons();
    const QList<Core::DuplicateSet> results[2] = {duplicateSets(5000, 0), duplicateSets(5000, 1)};
    const QSet<QString> ticks[2] = {suggested(results[0]), suggested(results[1])};
    DuplicatesPane pane(stores().duplicates, stores().section, inert());
    pane.resize(1200, 800);
    pane.setSets(results[0]);
    pane.show();
    drawn(pane);
    int pass = 0;
    for (auto _ : state) {
        ++pass;
        stores().duplicates.setSelectedFiles(ticks[pass % 2]);
        pane.setSets(results[pass % 2]);
        drawn(pane);
    }
    stores().duplicates.setSelectedFiles({});
    state.counters["sets"] = 5000;
}
BENCHMARK(applyDuplicates)->Unit(benchmark::kMillisecond);

// Ticking one row among 10 000: the bar recounts its own selection.
void tickOneOfManyRows(benchmark::State &state)
{
    quietIcons();
    const QList<Core::FileEntry> files = largeFiles(10000, 0);
    FileListPane pane(
        stores().large, stores().section, inert(),
        [] { return QStringLiteral("Files over 100 MB in your home folder"); },
        QStringLiteral("No files over 100 MB found."));
    pane.resize(1200, 800);
    pane.setFiles(files);
    pane.show();
    drawn(pane);
    int pass = 0;
    for (auto _ : state) {
        const QModelIndex index = pane.model()->index(1 + (++pass % 20));
        pane.model()->setData(index, pass % 40 < 20 ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        drawn(pane);
    }
}
BENCHMARK(tickOneOfManyRows)->Unit(benchmark::kMicrosecond);

// For comparison: drawing the rows in view once more, nothing changed.
void repaintOnly(benchmark::State &state)
{
    quietIcons();
    const QList<Core::FileEntry> files = largeFiles(10000, 0);
    FileListPane pane(
        stores().large, stores().section, inert(),
        [] { return QStringLiteral("Files over 100 MB in your home folder"); },
        QStringLiteral("No files over 100 MB found."));
    pane.resize(1200, 800);
    pane.setFiles(files);
    pane.show();
    drawn(pane);
    for (auto _ : state)
        drawn(pane);
}
BENCHMARK(repaintOnly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return runPageBenchmarks(argc, argv); }
