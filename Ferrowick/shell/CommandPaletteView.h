#pragma once

#include "Ferrowick/shell/PaletteCommand.h"
#include "Ferrowick/shell/PaletteState.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class AppModel;
class WindowState;
class QAbstractButton;
class QLineEdit;
class QMessageBox;
class QPainter;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;
class PalettePanel;
class PaletteRow;

// The keyboard launcher over the main window: a search field and, under it,
// the registry's commands that match, best first. Return runs the
// highlighted command, the arrows move the highlight, Escape closes, a click
// runs a row; destructive commands ask first. Created afresh at every
// opening, so each starts with an empty query and no highlight.
class CommandPaletteView : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype maxResults = PaletteRanking::maxResults;
    static constexpr int panelWidth = 620;
    static constexpr int panelRadius = 16;
    static constexpr int listMaxHeight = 380;
    // Distance of the panel from the top of the window.
    static constexpr int topOffset = 70;
    static constexpr int scrollMs = 100;

    static QString placeholderText() { return QStringLiteral("Search apps, ports, projects, containers, actions…"); }
    static QString escapeHint() { return QStringLiteral("esc"); }
    static QString noMatchesText() { return QStringLiteral("No matches"); }

    // Asked before a destructive command runs; true lets it run.
    using Confirmation = std::function<bool(const PaletteCommand &command, QWidget *parent)>;
    // The modal warning the palette asks with: "<title>?", the subtitle, the
    // title as the destructive button, then "Cancel". The caller owns it.
    static QMessageBox *makeConfirmation(const PaletteCommand &command, QWidget *parent);
    static bool confirmWithAlert(const PaletteCommand &command, QWidget *parent);

    CommandPaletteView(AppModel &model, WindowState &window, QWidget *parent = nullptr);
    ~CommandPaletteView() override;

    const PaletteState &state() const { return state_; }
    QLineEdit *searchField() const { return field_; }
    QScrollArea *list() const { return scroll_; }
    // The row widgets in use, one per result.
    QList<QAbstractButton *> rows() const;
    // Where the rounded panel lies inside this widget (the rest holds its
    // shadow).
    QRect panelRect() const;

    void setConfirmation(Confirmation confirmation) { confirmation_ = std::move(confirmation); }

    // Closes the palette, clears the query, confirms when the command is
    // destructive and then runs it.
    void runCommand(const PaletteCommand &command);
    // One key as the search field sees it; true when the palette took it.
    // Return and a click run their command on the next turn of the event
    // loop.
    bool handleKey(int key);
    // Gives the search field the keyboard.
    void focusSearch();
    // Rebuilds the list from the model, keeping query and highlight.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void queryChanged(const QString &text);
    void runSoon(const PaletteCommand &command);
    void showResults();
    void highlightChanged();
    void scrollToSelection();
    void place();
    void drawShadow(QPainter &p, const QRectF &panel);

    AppModel &model_;
    WindowState &window_;
    PaletteState state_;
    Confirmation confirmation_;
    PalettePanel *panel_ = nullptr;
    QLineEdit *field_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QWidget *column_ = nullptr;
    QVBoxLayout *columnLayout_ = nullptr;
    QWidget *noMatches_ = nullptr;
    QList<PaletteRow *> rows_;
    qsizetype rowsInUse_ = 0;
    bool runPending_ = false;
    QVariantAnimation *scrollAnimation_ = nullptr;
    // The shadow of a panel of the current width and a reference height,
    // stretched to the panel's height.
    QImage shadow_;
    QPointF shadowOrigin_;
    QSizeF shadowFor_;
};
