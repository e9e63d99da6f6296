#pragma once

#include "Ferrowick/shell/PaletteCommand.h"

#include <QAbstractButton>

class PalettePanel;

// One command: its symbol, title and subtitle, and its group at the end.
class PaletteRow : public QAbstractButton {
public:
    PaletteRow(PalettePanel *panel, QWidget *parent);

    const PaletteCommand &command() const { return command_; }
    void setCommand(const PaletteCommand &command);
    void setHighlighted(bool on);

    static int rowHeight(bool twoLines);
    QSize sizeHint() const override;

protected:
    void nextCheckState() override {} // a click runs the command; the highlight follows the palette
    // A move may copy the row's pixels along, with what lay beneath its old place.
    void moveEvent(QMoveEvent *) override { update(); }
    void paintEvent(QPaintEvent *event) override;

private:
    PalettePanel *panel_;
    PaletteCommand command_;
};
