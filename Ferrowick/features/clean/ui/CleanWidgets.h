#pragma once

#include "Ferrowick/features/clean/CleanSection.h"

class ScanStore;

#include <QPushButton>
#include <QWidget>
#include <functional>

class QLabel;

namespace CleanWidgets {

// The tool's symbol, as the picker and the scan prompts show it.
QString symbol(CleanSection::Mode mode);

// A button in the prominent style: filled with the accent colour.
void makeProminent(QPushButton *button);
// A destructive action's button: filled red.
void makeDestructive(QPushButton *button);
// The prominent "Scan" button that starts the tool's scan.
QPushButton *scanButton(ScanStore &store, QWidget *parent = nullptr);
// A label in the secondary style.
QLabel *secondaryLabel(const QString &text, const QFont &font, QWidget *parent = nullptr);
// A label showing a symbol in the secondary style.
QLabel *symbolLabel(const QString &symbol, qreal size, QWidget *parent = nullptr);

} // namespace CleanWidgets

// What a scanning tool shows while its scan runs: a busy indicator, a line
// of patience and "Cancel".
class ScanningView : public QWidget {
    Q_OBJECT
public:
    explicit ScanningView(std::function<void()> cancel, QWidget *parent = nullptr);
    QPushButton *cancelButton() const { return cancel_; }

private:
    QPushButton *cancel_ = nullptr;
};
