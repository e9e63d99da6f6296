#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QString>
#include <functional>

// One item of the tray icon's menu: a line of text, a separator, a section
// header, or an action. An action holds the values it acts on. A mark that
// goes before the title is an icon, drawn by us: the desktop may have no
// font with coloured symbols.
struct TrayEntry {
    enum class Kind { text, separator, header, action };
    Kind kind = Kind::action;
    QString title;
    bool enabled = false;
    QKeySequence shortcut;
    std::function<void()> action;
    QIcon icon;

    static TrayEntry text(const QString &title) { return {Kind::text, title, false, {}, {}, {}}; }
    static TrayEntry separator() { return {Kind::separator, {}, false, {}, {}, {}}; }
    static TrayEntry header(const QString &title) { return {Kind::header, title, false, {}, {}, {}}; }
    static TrayEntry item(const QString &title, std::function<void()> run, QKeySequence shortcut = {})
    {
        return {Kind::action, title, true, shortcut, std::move(run), {}};
    }
};
