#include "Ferrowick/features/clean/ui/CleanCommands.h"

#include "Core/CacheCatalog.h"
#include "Ferrowick/features/clean/CleanStore.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/shell/WindowState.h"
#include "Format/Format.h"

#include <QCoroTask>
#include <QPointer>

namespace {

using Mode = CleanStore::Mode;

struct Tool {
    Mode mode;
    const char *title; // empty: "Find " + the tool's title
    const char *symbol;
    bool scans;
};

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
QCoro::Task<> cleanOne(QPointer<AppModel> model, QString id)
{
    if (!model)
        co_return;
    const QStringList ids(id);
    co_await model->get<CleanStore>().cleanCaches(ids);
    if (model)
        model->get<CleanStore>().measureCaches(false);
}

} // namespace

QList<PaletteCommand> cleanPaletteCommands(AppModel &model, WindowState &window)
{
    QPointer<AppModel> m(&model);
    QPointer<WindowState> w(&window);
    QList<PaletteCommand> out;
    out << PaletteCommand{QStringLiteral("clean.measure"),
                          QStringLiteral("Measure Dev Caches"),
                          {},
                          QStringLiteral("sparkles"),
                          QStringLiteral("Clean"),
                          false,
                          [m, w] {
                              if (!m || !w)
                                  return;
                              w->setSelection(Section::clean);
                              m->get<CleanStore>().setMode(Mode::caches);
                              m->get<CleanStore>().measureCaches(false);
                          }};
    const auto &measurements = model.get<CleanStore>().measurements();
    for (const Core::CacheLocation &location : CleanStore::offeredLocations()) {
        const auto it = measurements.constFind(location.id);
        if (it == measurements.cend() || it->size == 0)
            continue;
        out << PaletteCommand{QStringLiteral("clean.") + location.id,
                              QStringLiteral("Move ") + location.name + QStringLiteral(" to Trash"),
                              byteString(it->size),
                              location.symbol,
                              QStringLiteral("Clean"),
                              true,
                              [m, id = location.id] { cleanOne(m, id); }};
    }
    for (const Tool &tool : kTools) {
        const QString raw = CleanStore::rawValue(tool.mode);
        const QString title = *tool.title ? QString::fromLatin1(tool.title) : QStringLiteral("Find ") + raw;
        out << PaletteCommand{QStringLiteral("cleanmode.") + raw,
                              title,
                              {},
                              QString::fromLatin1(tool.symbol),
                              QStringLiteral("Clean"),
                              false,
                              [m, w, mode = tool.mode, scans = tool.scans] {
                                  if (!m || !w)
                                      return;
                                  w->setSelection(Section::clean);
                                  m->get<CleanStore>().setMode(mode);
                                  if (scans)
                                      m->get<CleanStore>().scan(mode);
                              }};
    }
    return out;
}
