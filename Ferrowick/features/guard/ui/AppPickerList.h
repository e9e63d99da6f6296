#pragma once

#include "Ferrowick/features/guard/ui/AppCatalog.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QVBoxLayout;
class ToggleSwitch;

// Applications listed by desktop id, each with a switch, over a list of
// chosen ids that the caller owns (read and written through `get`/`set`).
// The chosen ids come first, in the order they were chosen, even when those
// apps are not running; the running applications follow.
class AppPickerList : public QWidget {
    Q_OBJECT
public:
    struct Binding {
        std::function<QStringList()> get;
        std::function<void(const QStringList &)> set;
    };

    AppPickerList(Binding selection, AppCatalog catalog, QWidget *parent = nullptr);

    // The ids listed: the selection, then the running apps' ids (this
    // application's own left out), each once.
    static QStringList bundleIDs(const QStringList &selection, const QList<RunningApplication> &running,
                                 const QString &ownBundleID);

    QStringList listed() const { return listed_; }
    ToggleSwitch *toggle(const QString &bundleID) const;
    QString rowName(const QString &bundleID) const;

public slots:
    // Reads the running applications and the selection again.
    void refresh();

private:
    void setChosen(const QString &bundleID, bool on);

    Binding selection_;
    AppCatalog catalog_;
    QVBoxLayout *rows_ = nullptr;
    QStringList listed_;
};
