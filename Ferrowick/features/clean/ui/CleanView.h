#pragma once

#include "Ferrowick/features/clean/CleanStores.h"
#include "Ferrowick/features/clean/ui/CleanActions.h"

#include <QHash>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The page of the clean section: the tool picker, the banner with the
// outcome of the last action and the pane of the chosen tool. Everything it
// shows lives in the tools' stores; a pane is made afresh each time its tool
// is chosen, so its own transient state (a pending question) starts over.
class CleanView : public QWidget {
    Q_OBJECT
public:
    CleanView(const CleanStores &stores, CleanActions actions, QWidget *parent = nullptr);

    // The pane on show and the tool it serves.
    QWidget *pane() const { return pane_; }
    CleanSection::Mode paneMode() const { return paneMode_; }
    QAbstractButton *segment(CleanSection::Mode mode) const;

    bool bannerShown() const;
    QString bannerText() const;
    bool bannerIsError() const { return bannerIsError_; }
    QPushButton *openTrashButton() const { return openTrash_; }
    QAbstractButton *dismissButton() const { return dismiss_; }

private:
    void showPane();
    void refreshBanner();
    QWidget *makePane(CleanSection::Mode mode);

    CleanStores stores_;
    CleanSection &section_;
    CleanActions actions_;
    QButtonGroup *picker_ = nullptr;
    QFrame *banner_ = nullptr;
    QLabel *bannerIcon_ = nullptr;
    QLabel *bannerText_ = nullptr;
    QPushButton *openTrash_ = nullptr;
    QAbstractButton *dismiss_ = nullptr;
    bool bannerIsError_ = false;
    QVBoxLayout *layout_ = nullptr;
    QWidget *pane_ = nullptr;
    CleanSection::Mode paneMode_ = CleanSection::Mode::caches;
};
