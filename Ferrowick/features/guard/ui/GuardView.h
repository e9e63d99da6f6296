#pragma once

#include "Ferrowick/features/guard/ui/AppCatalog.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class AddRuleSheet;
class AppPickerList;
class FormSection;
class GuardStore;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class Stepper;
class ToggleSwitch;

// The guard's page: on the left the alert switches with the apps found
// leaking and the orphan auto-quit; on the right the quit rules for unused
// apps and Meeting Mode with the apps it closes. Every control writes
// straight into the guard store and follows it back.
class GuardView : public QWidget {
    Q_OBJECT
public:
    GuardView(GuardStore &store, AppCatalog catalog, QWidget *parent = nullptr);

    // The name shown for a history key with no recorded name: the installed
    // application's name, else the key itself.
    static QString displayName(const QString &key, const AppCatalog &catalog);

    // The add-rule sheet is open.
    bool addingRule = false;

    ToggleSwitch *pressureToggle() const { return pressureAlerts_; }
    ToggleSwitch *leakToggle() const { return leakAlerts_; }
    QStringList leakRowTexts() const;
    QComboBox *orphanPicker() const { return orphans_; }
    qsizetype ruleRowCount() const { return ruleRows_.size(); }
    Stepper *ruleStepper(qsizetype row) const;
    QToolButton *ruleRemoveButton(qsizetype row) const;
    QPushButton *addAppButton() const { return addApp_; }
    QLabel *activityNote() const { return activityNote_; }
    ToggleSwitch *meetingToggle() const { return meeting_; }
    QLabel *meetingCaption() const { return meetingCaption_; }
    AppPickerList *meetingPicker() const { return meetingPicker_; }
    AddRuleSheet *sheet() const;

    void openAddRule();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildLeft();
    QWidget *buildRight();
    void syncAlerts();
    void syncLeaks();
    void syncOrphans();
    void syncRules();
    void syncMeeting();

    GuardStore &store_;
    AppCatalog catalog_;
    ToggleSwitch *pressureAlerts_ = nullptr;
    ToggleSwitch *leakAlerts_ = nullptr;
    FormSection *alerts_ = nullptr;
    QList<QWidget *> leakRows_;
    QComboBox *orphans_ = nullptr;
    FormSection *rules_ = nullptr;
    QList<QWidget *> ruleRows_;
    QPushButton *addApp_ = nullptr;
    QLabel *activityNote_ = nullptr;
    QWidget *activityRow_ = nullptr;
    ToggleSwitch *meeting_ = nullptr;
    QLabel *meetingCaption_ = nullptr;
    AppPickerList *meetingPicker_ = nullptr;
    QPointer<AddRuleSheet> sheet_;
};
