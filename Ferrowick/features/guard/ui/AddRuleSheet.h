#pragma once

#include "Ferrowick/features/guard/ui/AppCatalog.h"

#include <QDialog>
#include <QStringList>

class AppPickerList;
class GuardStore;
class QPushButton;
class Stepper;

// The sheet that adds quit rules: the user ticks apps, sets one idle time and
// adds one rule per ticked app that has none yet. Each opening starts with
// nothing ticked and 30 minutes.
class AddRuleSheet : public QDialog {
    Q_OBJECT
public:
    AddRuleSheet(GuardStore &store, AppCatalog catalog, QWidget *parent = nullptr);

    static constexpr int defaultMinutes = 30;

    const QStringList &picked() const { return picked_; }
    int minutes() const { return minutes_; }
    AppPickerList *picker() const { return picker_; }
    Stepper *stepper() const { return stepper_; }
    QPushButton *addButton() const { return add_; }
    QPushButton *cancelButton() const { return cancel_; }

    // Appends a rule for each picked app without one, then closes.
    void add();

private:
    GuardStore &store_;
    AppCatalog catalog_;
    QStringList picked_;
    int minutes_ = defaultMinutes;
    AppPickerList *picker_ = nullptr;
    Stepper *stepper_ = nullptr;
    QPushButton *add_ = nullptr;
    QPushButton *cancel_ = nullptr;
};
