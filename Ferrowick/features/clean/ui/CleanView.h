#pragma once

#include "Ferrowick/features/clean/CleanStore.h"
#include "Ferrowick/features/clean/ui/CleanActions.h"

#include <QHash>
#include <QWidget>

class AppModel;
class QAbstractButton;
class QButtonGroup;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The page of the clean section: the tool picker, the banner with the
// outcome of the last action and the pane of the chosen tool. Everything it
// shows lives in the clean store; a pane is made afresh each time its tool
// is chosen, so its own transient state (a pending question) starts over.
class CleanView : public QWidget {
    Q_OBJECT
public:
    explicit CleanView(AppModel &model, QWidget *parent = nullptr);
    CleanView(CleanStore &store, CleanActions actions, QWidget *parent = nullptr);

    // The pane on show and the tool it serves.
    QWidget *pane() const { return pane_; }
    CleanStore::Mode paneMode() const { return paneMode_; }
    QAbstractButton *segment(CleanStore::Mode mode) const;

    bool bannerShown() const;
    QString bannerText() const;
    bool bannerIsError() const { return bannerIsError_; }
    QPushButton *openTrashButton() const { return openTrash_; }
    QAbstractButton *dismissButton() const { return dismiss_; }

private:
    void showPane();
    void refreshBanner();
    QWidget *makePane(CleanStore::Mode mode);

    CleanStore &store_;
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
    CleanStore::Mode paneMode_ = CleanStore::Mode::caches;
};
