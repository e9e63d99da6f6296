/*
 * Translates symbol names into Qt resource paths of SVG icons by way of one constant table. Lookup
 * and listing both walk that table, so a new row reaches both without another edit. No icon is
 * opened here: a row whose file is not in the resources still yields a path, and the failure shows
 * only when the icon is loaded.
 */
#include "Platform/desktop/Symbols.h"

namespace Platform::Symbols {

namespace {
struct Entry {
    // Latin-1 text, since both readers decode it so; it should stay unique in the table.
    const char *symbol;
    // Bare name, as resourcePath adds the folder and ".svg". Rows may share one: "drop.triangle"
    // and "drop.triangle.fill" both give "droplet".
    const char *file;
};

// System symbol names used by the interface -> open-licence icons bundled
// under resources/icons (Lucide, ISC licence).
const Entry kTable[] = {
    {"gauge.with.dots.needle.33percent", "gauge"},
    {"memorychip", "memory-stick"},
    {"waveform.path.ecg", "activity"},
    {"network", "network"},
    {"folder.badge.gearshape", "folder-cog"},
    {"shippingbox", "package"},
    {"sparkles", "sparkles"},
    {"clock.arrow.circlepath", "history"},
    {"shield.lefthalf.filled", "shield-half"},
    {"xmark.circle", "circle-x"},
    {"minus.circle", "circle-minus"},
    {"video", "video"},
    {"bolt.circle", "zap"},
    {"person.fill.questionmark", "user-round-search"},
    {"safari", "compass"},
    {"stop.circle", "circle-stop"},
    {"doc.on.doc", "copy"},
    {"gear", "settings"},
    {"magnifyingglass", "search"},
    {"exclamationmark.triangle.fill", "triangle-alert"},
    {"cpu", "cpu"},
    {"square.stack.3d.up", "layers"},
    {"arrow.down", "arrow-down"},
    {"internaldrive", "hard-drive"},
    {"arrow.up.right.square", "square-arrow-out-up-right"},
    {"terminal.fill", "square-terminal"},
    {"bell.badge", "bell-dot"},
    {"lock.shield", "shield-lock"},
    {"checkmark.circle.fill", "circle-check"},
    {"command", "command"},
    {"menubar.rectangle", "panel-top"},
    {"cylinder.split.1x2", "database"},
    {"stop.fill", "square-filled"},
    {"play.fill", "play-filled"},
    {"mug", "coffee"},
    {"arrow.clockwise", "rotate-cw"},
    {"checkmark.seal", "badge-check"},
    {"drop.triangle", "droplet"},
    {"drop.triangle.fill", "droplet"},
    {"arrow.up.to.line", "arrow-up-to-line"},
    {"crown", "crown"},
    {"terminal", "terminal"},
    {"macwindow", "app-window"},
    {"arrow.up.arrow.down", "arrow-up-down"},
    {"battery.100.bolt", "battery-charging"},
    {"battery.75", "battery-medium"},
    {"thermometer.medium", "thermometer"},
    {"folder", "folder"},
    {"folder.badge.plus", "folder-plus"},
    {"clock", "clock"},
    {"plus", "plus"},
    {"play.circle.fill", "circle-play"},
    {"sidebar.right", "panel-right"},
    {"hammer", "hammer"},
    {"doc.badge.ellipsis", "file-search"},
    {"arrow.down.circle", "circle-arrow-down"},
    {"archivebox", "archive"},
    {"power", "power"},
    {"square.split.2x2", "layout-grid"},
    {"trash.square", "square-x"},
    {"xmark", "x"},
    {"trash", "trash-2"},
    {"chevron.right", "chevron-right"},
    {"circle.fill", "circle"},
    {"cube.box", "box"},
    {"globe", "globe"},
    {"iphone", "smartphone"},
    {"ipad.and.iphone", "tablet-smartphone"},
    {"swift", "bird"},
    {"theatermasks", "drama"},
    // Drawn for this application, not from the icon set.
    {"wifi", "wifi"},
    {"network.slash", "wifi-slash"},
    {"keyboard", "keyboard"},
};
} // namespace

// Scans the rows one by one, so they need no sorting: "gear" gives ":/icons/settings.svg".
std::optional<QString> resourcePath(const QString &symbolName)
{
    for (const Entry &e : kTable) {
        // Compares the whole name, case included, and the first match wins; a second row for the
        // same symbol would be unreachable here yet still listed by knownNames.
        if (symbolName == QLatin1String(e.symbol))
            return QStringLiteral(":/icons/%1.svg").arg(QLatin1String(e.file));
    }
    // No default icon is substituted, so the caller must handle the empty result.
    return std::nullopt;
}

// Builds a fresh list on each call; each name in it resolves through resourcePath.
QStringList knownNames()
{
    QStringList names;
    for (const Entry &e : kTable)
        names << QString::fromLatin1(e.symbol);
    return names;
}

// A fixed path outside the table, so knownNames does not cover it.
QString applicationIconPath() { return QStringLiteral(":/icons/ferrowick.svg"); }

} // namespace Platform::Symbols
