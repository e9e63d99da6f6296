#pragma once

#include "Ferrowick/features/localhost/ui/PortDetail.h"
#include "Ferrowick/model/PortRow.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class LocalhostStore;
class ContentUnavailableView;
class PortRowView;
class QAbstractButton;
class QCheckBox;
class QListWidget;
class QMenu;
class QStackedWidget;

// The page of the localhost section: the servers listening on this computer
// beside the selected one's detail pane, the "Show System Ports" switch and
// Refresh. Everything it shows comes from the localhost store's rows and
// state; the selection lives in the store, so it survives new snapshots and
// page switches.
class LocalhostView : public QWidget {
    Q_OBJECT
public:
    // Over the store's rows; Refresh calls `requestPass`.
    LocalhostView(LocalhostStore &store, std::function<void()> requestPass, QWidget *parent = nullptr);

    // The context menu's item texts for a row, in order ("" for the divider).
    static QStringList menuItems(const PortRow &row, bool shared);
    // Builds the row's context menu; its actions act on this copy of the row.
    QMenu *contextMenu(const PortRow &row, QWidget *parent);

    // Asks with a modal dialog whether to share a port on the LAN.
    static bool confirmShare(QWidget *parent, quint16 port, const QString &who);

    QListWidget *list() const { return list_; }
    QList<PortRowView *> rowViews() const;
    bool showsEmptyList() const;
    // The detail pane while a selected row is listed, else null (the
    // "Select a port" placeholder shows).
    PortDetail *detail() const;
    QCheckBox *showSystemBox() const { return showSystem_; }
    QAbstractButton *refreshButton() const { return refresh_; }
    QMessageBox *alert() const { return alert_.data(); }

    // Return on the list opens the selected server; without a selection the
    // key is not handled.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void syncList();
    void syncSelection();
    void syncDetail();
    void syncAlert();
    void selectionChangedByUser();
    std::optional<PortRow> selectedRow() const;

    LocalhostStore &store_;
    std::function<void()> requestPass_;
    QCheckBox *showSystem_ = nullptr;
    QAbstractButton *refresh_ = nullptr;
    QStackedWidget *listPages_ = nullptr;
    ContentUnavailableView *empty_ = nullptr;
    QListWidget *list_ = nullptr;
    QStackedWidget *detailPages_ = nullptr;
    ContentUnavailableView *noSelection_ = nullptr;
    QPointer<PortDetail> detail_;
    QPointer<QMessageBox> alert_;
    // What the list and the pane were last built from.
    QList<PortRow> shownRows_;
    QHash<quint16, quint16> shownShares_;
    std::optional<PortRow> detailRow_;
    std::optional<quint16> detailShare_;
    std::optional<QString> detailLan_;
    bool syncing_ = false;
};
