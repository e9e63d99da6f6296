/*
 * Builds the cleaner's palette entries from the state of the stores at the moment of the call; a
 * cache measured afterwards appears when the list is built anew. Each entry carries a function
 * that runs later, possibly after the stores are gone, so these functions hold QPointers and do
 * nothing when their target has died. Entries that open a page call show first and then switch the
 * section's mode, while the one that cleans a cache leaves the current page alone.
 */
#include "Ferrowick/features/clean/ui/CleanCommands.h"

#include "Core/CacheCatalog.h"
#include "Ferrowick/features/clean/CleanStores.h"
#include "Format/Format.h"

#include <QCoroTask>
#include <QPointer>

namespace {

using Mode = CleanSection::Mode;

struct Tool {
    Mode mode;
    const char *title; // empty: "Find " + the tool's title
    const char *symbol;
    bool scans;
};

// The order here is the order in the palette. Titles and symbols are read as Latin-1, so they have
// to stay within that character set.
const Tool kTools[] = {
    {Mode::large, "", "doc.badge.ellipsis", true},
    {Mode::duplicates, "", "doc.on.doc", true},
    {Mode::downloads, "", "arrow.down.circle", true},
    {Mode::leftovers, "", "archivebox", true},
    {Mode::startup, "Show Startup Items", "power", true},
    {Mode::storage, "Open Storage Map", "square.split.2x2", false},
    {Mode::uninstall, "Open Uninstaller", "trash.square", false},
};

// Cleans one cache, then measures what is missing again; the store reports
// the outcome on the Clean page's banner.
QCoro::Task<> cleanOne(QPointer<CachesStore> caches, QString id)
{
    if (!caches)
        co_return;
    // A named local lives in the coroutine frame, so the list lasts until cleanCaches() has
    // finished, even if that takes it by reference.
    const QStringList ids(id);
    // The store can be destroyed while this waits, so the pointer is tested again afterwards.
    co_await caches->cleanCaches(ids);
    if (caches)
        caches->measureCaches(false);
}

} // namespace

QList<PaletteCommand> cleanPaletteCommands(const CleanStores &stores, std::function<void()> show)
{
    QPointer<CleanSection> section(&stores.section);
    QPointer<CachesStore> caches(&stores.caches);
    QList<PaletteCommand> out;
    out << PaletteCommand{QStringLiteral("clean.measure"),
                          QStringLiteral("Measure Dev Caches"),
                          {},
                          QStringLiteral("sparkles"),
                          QStringLiteral("Clean"),
                          false,
                          [show, section, caches] {
                              if (!section || !caches)
                                  return;
                              show();
                              section->setMode(Mode::caches);
                              caches->measureCaches(false);
                          }};
    const auto &measurements = stores.caches.measurements();
    for (const Core::CacheLocation &location : CacheScan::offeredLocations()) {
        const auto it = measurements.constFind(location.id);
        // Unmeasured and empty caches get no entry; the end test must come before the size is
        // read.
        if (it == measurements.cend() || it->size == 0)
            continue;
        // Shares its prefix with "clean.measure", so a location with the id "measure" would clash
        // with that command.
        out << PaletteCommand{QStringLiteral("clean.") + location.id,
                              QStringLiteral("Move ") + location.name + QStringLiteral(" to Trash"),
                              byteString(it->size),
                              location.symbol,
                              QStringLiteral("Clean"),
                              true,
                              [caches, id = location.id] { cleanOne(caches, id); }};
    }
    for (const Tool &tool : kTools) {
        const QString raw = CleanSection::rawValue(tool.mode);
        const QString title = *tool.title ? QString::fromLatin1(tool.title) : QStringLiteral("Find ") + raw;
        // The tool's scan, where it has one and the command starts it.
        QPointer<ScanStore> scanner(tool.scans ? stores.scanner(tool.mode) : nullptr);
        out << PaletteCommand{QStringLiteral("cleanmode.") + raw,
                              title,
                              {},
                              QString::fromLatin1(tool.symbol),
                              QStringLiteral("Clean"),
                              false,
                              [show, section, scanner, mode = tool.mode] {
                                  if (!section)
                                      return;
                                  show();
                                  section->setMode(mode);
                                  // Null for the storage map and the uninstaller, whose entries
                                  // just switch the mode, and null once the scanner's store is
                                  // gone.
                                  if (scanner)
                                      scanner->scan();
                              }};
    }
    return out;
}
