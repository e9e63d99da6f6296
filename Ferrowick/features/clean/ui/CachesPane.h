#pragma once

#include "Core/CacheLocation.h"
#include "Ferrowick/features/clean/CacheMeasurement.h"
#include "Ferrowick/features/clean/ui/CleanActions.h"

#include <QHash>
#include <QWidget>
#include <optional>

class CachesStore;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class Spinner;

// One cache location: its tick, symbol, name, note and measured size.
class CacheRow : public QWidget {
    Q_OBJECT
public:
    CacheRow(CachesStore &store, Core::CacheLocation loc, QWidget *parent = nullptr);

    // The line under the name: a folder that leads to no cache, an owner to
    // quit, an unreadable folder (all as warnings), else the location's own
    // note. A path below `home` is shown from "~".
    struct Note {
        QString text;
        bool warns = false;
        friend bool operator==(const Note &, const Note &) = default;
    };
    static Note noteFor(const Core::CacheLocation &loc, const std::optional<CacheMeasurement> &measurement,
                        const std::optional<QString> &owner, const QString &home = {});
    // "—" for folders that do not exist or are no cache, "Empty", or the size.
    static QString figureFor(const CacheMeasurement &measurement);

    // No measurement, a folder that is no cache, an unreadable folder, a
    // running owner or nothing in it:
    // the row cannot be ticked.
    bool blocked() const;
    void refresh();

    const Core::CacheLocation &location() const { return loc_; }
    QCheckBox *checkBox() const { return check_; }
    QString note() const;
    // The size, "Empty", "—", or empty while measuring or unmeasured.
    QString figure() const;
    bool figureIsWarning() const { return warning_; }
    bool dimmed() const { return dimmed_; }

    // Above this a size is shown in orange.
    static constexpr quint64 largeSize = 1073741824;

private:
    CachesStore &store_;
    Core::CacheLocation loc_;
    QCheckBox *check_ = nullptr;
    QLabel *icon_ = nullptr;
    QLabel *name_ = nullptr;
    QLabel *note_ = nullptr;
    QLabel *figure_ = nullptr;
    Spinner *spinner_ = nullptr;
    bool warning_ = false;
    bool dimmed_ = false;
};

// "Dev Caches": every location the cleaner knows on this system, grouped by
// category, with its size; ticked ones move to the Trash after a
// confirmation.
class CachesPane : public QWidget {
    Q_OBJECT
public:
    CachesPane(CachesStore &store, CleanActions actions, QWidget *parent = nullptr);

    // Every location with something in it that may be read and whose owner
    // is not running.
    QSet<QString> safeSelection() const;
    static QString summaryText(qsizetype count, quint64 total);
    QString confirmationTitle() const;

    CacheRow *row(const QString &id) const { return rows_.value(id); }
    QString total() const;
    QString summary() const;
    bool measuringShown() const;
    QPushButton *selectAllSafeButton() const { return selectSafe_; }
    QPushButton *remeasureButton() const { return remeasure_; }
    QPushButton *trashButton() const { return trash_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void askToTrash();

    CachesStore &store_;
    CleanActions actions_;
    QHash<QString, CacheRow *> rows_;
    QLabel *total_ = nullptr;
    QWidget *measuring_ = nullptr;
    QLabel *summary_ = nullptr;
    QPushButton *selectSafe_ = nullptr;
    QPushButton *remeasure_ = nullptr;
    QPushButton *trash_ = nullptr;
    bool confirming_ = false;
};
