#pragma once

#include "Ferrowick/ui/ElidedLabel.h"

#include "Ferrowick/features/vitals/ui/VitalsFormat.h"

#include <QLabel>
#include <QWidget>

// Small views of the vitals page whose colour follows a role, so they stay
// right when the scheme changes or the role does.

// Text in the colour of a role.
class ToneLabel : public QLabel {
    Q_OBJECT
public:
    explicit ToneLabel(const QString &text = {}, VitalsFormat::Tone tone = VitalsFormat::Tone::primary,
                       QWidget *parent = nullptr);

    VitalsFormat::Tone tone() const { return tone_; }
    void setTone(VitalsFormat::Tone tone);

protected:
    void changeEvent(QEvent *event) override;

private:
    void apply();

    VitalsFormat::Tone tone_;
    bool applying_ = false;
};

// A system symbol drawn in the secondary colour, `size` points square.
class SymbolIcon : public QWidget {
    Q_OBJECT
public:
    SymbolIcon(const QString &symbol, int size, QWidget *parent = nullptr);

    const QString &symbol() const { return symbol_; }
    void setSymbol(const QString &symbol);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString symbol_;
};

// A linear progress bar: a thin track filled to `value` (0 to 1) in the
// colour of a role.
class UsageBar : public QWidget {
    Q_OBJECT
public:
    explicit UsageBar(QWidget *parent = nullptr);

    double value() const { return value_; }
    VitalsFormat::Tone tone() const { return tone_; }
    void set(double value, VitalsFormat::Tone tone);

    QSize sizeHint() const override { return {120, 4}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double value_ = 0;
    VitalsFormat::Tone tone_ = VitalsFormat::Tone::indigo;
};
