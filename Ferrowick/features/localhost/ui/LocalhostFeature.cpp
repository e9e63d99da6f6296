/*
 * Turns the rows of the localhost store into palette commands, tray entries and a card, and
 * describes these and the page to the shell. localhostFeatureUi returns factories rather than
 * finished parts: the shell calls them with a model, and the palette and tray ones read the rows
 * as they are at that call. The commands and entries keep a guarded pointer to the store and their
 * own copy of the row or port, so they can still be run after the store's rows have changed.
 */
#include "Ferrowick/features/localhost/ui/LocalhostFeature.h"

#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/features/localhost/ui/LocalServersCard.h"
#include "Ferrowick/features/localhost/ui/LocalhostView.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/HealthDot.h"
#include "Ferrowick/ui/Theme.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPointer>

namespace LocalhostFeature {

namespace {
constexpr qsizetype kTrayServers = 8;
} // namespace

QList<PaletteCommand> serverCommands(LocalhostStore &store, const PortRow &row)
{
    // Becomes null when the store is destroyed, so a command kept longer than the store does
    // nothing.
    QPointer<LocalhostStore> m(&store);
    const QString port = QString::number(row.port.port);
    const QString who = row.container.value_or(row.ownerName);
    QList<PaletteCommand> out;
    // The prefix before the row's id keeps the commands of one server apart, since all of them
    // share that id.
    out << PaletteCommand{QStringLiteral("open.") + row.id(),
                          QStringLiteral("Open localhost:") + port,
                          who,
                          QStringLiteral("safari"),
                          QStringLiteral("Servers"),
                          false,
                          [m, row] {
                              if (m)
                                  m->open(row.port.port);
                          }};
    // Nothing of the desktop session is offered to stop.
    if (!row.sessionPart)
        out << PaletteCommand{QStringLiteral("stop.") + row.id(),
                              QStringLiteral("Stop :") + port + QStringLiteral(" (") + who + u')',
                              row.health.summary(),
                              QStringLiteral("stop.circle"),
                              QStringLiteral("Servers"),
                              true,
                              [m, row] {
                                  if (m)
                                      m->stop(row);
                              }};
    // Comes last whether or not Stop was added, so a row of the desktop session yields two
    // commands, Open and Copy.
    out << PaletteCommand{QStringLiteral("copy.") + row.id(),
                          QStringLiteral("Copy URL localhost:") + port,
                          {},
                          QStringLiteral("doc.on.doc"),
                          QStringLiteral("Servers"),
                          false,
                          [m, row] {
                              if (m)
                                  m->copyURL(row.port.port);
                          }};
    return out;
}

QList<PaletteCommand> paletteCommands(LocalhostStore &store)
{
    QList<PaletteCommand> out;
    // Keeps the order of the store's rows and the commands of one server together. Three rows, one
    // of them part of the session, give 3 + 3 + 2 = 8 commands.
    for (const PortRow &row : store.currentRows())
        out << serverCommands(store, row);
    return out;
}

QList<TrayEntry> traySection(LocalhostStore &store)
{
    const QList<PortRow> &rows = store.currentRows();
    // Leaves before the separator and header are made, so the menu has no heading with nothing
    // under it.
    if (rows.isEmpty())
        return {};
    QPointer<LocalhostStore> m(&store);
    QList<TrayEntry> out{TrayEntry::separator(), TrayEntry::header(QStringLiteral("Localhost"))};
    // Stops at whichever bound comes first: 12 rows give 8 entries, 3 rows give 3.
    for (qsizetype i = 0; i < rows.size() && i < kTrayServers; ++i) {
        const PortRow &row = rows[i];
        // The handler takes this copy, because row refers into the store's own list and may not be
        // valid when the entry is chosen.
        const quint16 port = row.port.port;
        TrayEntry entry = TrayEntry::item(QStringLiteral(":") + QString::number(port) + QStringLiteral("  ") +
                                              row.container.value_or(row.ownerName),
                                          [m, port] {
                                              if (m)
                                                  m->open(port);
                                          });
        entry.icon = healthIcon(row.health);
        out << entry;
    }
    return out;
}

QIcon healthIcon(const Core::PortHealth &health)
{
    // Without an application object there is no screen to ask, so the ratio falls back to 1.0.
    // Otherwise it is the highest ratio among the screens, which lets the 16 pixel dot be drawn
    // for the sharpest of them.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    return QIcon(HealthDot::pixmap(health, QGuiApplication::palette(), 16, dpr));
}

} // namespace LocalhostFeature

FeatureUi localhostFeatureUi()
{
    FeatureUi ui;
    ui.pages = {{Section::localhost, QStringLiteral("Localhost"), QStringLiteral("network"),
                 QStringLiteral("Every dev server listening on this computer"), QStringLiteral("Develop"), 400,
                 Theme::rgb(62, 201, 186), [](AppModel &m, WindowState &) -> QWidget * {
                     // The refresh callback holds the model by reference, so the model must
                     // outlive the page.
                     return new LocalhostView(m.get<LocalhostStore>(), [&m] { m.passes().requestPass(); });
                 }}};
    // Ranks place the parts among the other features': the palette and the
    // tray by number (the shell's own at 100 and last), the cards by row.
    ui.palette = {
        {400, [](AppModel &m, WindowState &) { return LocalhostFeature::paletteCommands(m.get<LocalhostStore>()); }}};
    ui.tray = {
        {300, [](AppModel &m, WindowState &) { return LocalhostFeature::traySection(m.get<LocalhostStore>()); }}};
    ui.cards = {{3, 2, [](AppModel &m, WindowState &w) -> QWidget * {
                     // The card's callback changes the selection of the window it was made for. It
                     // holds the window state by reference, so that state must outlive the card.
                     return new LocalServersCard(m.get<LocalhostStore>(), [&w] { w.setSelection(Section::localhost); });
                 }}};
    return ui;
}
