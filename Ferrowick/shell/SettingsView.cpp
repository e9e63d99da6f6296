/*
 * Builds the settings form and the small widget that holds it. A click on a control goes to a
 * setter on `AppSettings`; the change signals of `AppSettings` run the sync methods, which read
 * the stored values back into the controls. The form runs the same sync methods once at the end of
 * its construction, so the first display and later updates take one path. The note about closing
 * the window follows `WindowState` instead, and just for a view built from an `AppModel`.
 */
#include "Ferrowick/shell/SettingsView.h"

#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/AppSettings.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/FormSection.h"
#include "Ferrowick/ui/SegmentedControl.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Ferrowick/ui/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Puts the title at the left and the control at the right of one line, with the line inside a
// vertical layout. `column` hands that vertical layout back, so a caller can add widgets below the
// line within the same row. The row has no parent yet; the label and the control become its
// children when `line` joins `outer`.
QWidget *labelledRow(const QString &title, QWidget *control, QVBoxLayout **column = nullptr)
{
    auto *row = new QWidget;
    auto *outer = new QVBoxLayout(row);
    outer->setContentsMargins(FormSection::rowPadH, FormSection::rowPadV, FormSection::rowPadH, FormSection::rowPadV);
    outer->setSpacing(4);
    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    auto *label = new QLabel(title);
    label->setFont(SystemStyle::body());
    line->addWidget(label);
    line->addStretch(1);
    line->addWidget(control, 0, Qt::AlignVCenter);
    outer->addLayout(line);
    if (column)
        *column = outer;
    return row;
}

} // namespace

// Keeps a reference to `settings`, which must therefore outlive the form.
GeneralSettings::GeneralSettings(AppSettings &settings, QWidget *parent) : QWidget(parent), settings_(settings)
{
    setFixedWidth(width);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(20, 20, 20, 20);
    auto *group = new FormSection({}, {}, this);
    page->addWidget(group);

    // Appearance.
    appearance_ = new SegmentedControl({{QStringLiteral("system"), QStringLiteral("System")},
                                        {QStringLiteral("light"), QStringLiteral("Light")},
                                        {QStringLiteral("dark"), QStringLiteral("Dark")}});
    connect(appearance_, &SegmentedControl::chosen, this,
            [this](const QString &value) { settings_.setAppearance(value); });
    group->addRow(labelledRow(QStringLiteral("Appearance"), appearance_));

    // Open at login, and why it failed.
    openAtLogin_ = new ToggleSwitch;
    openAtLogin_->setAccessibleName(QStringLiteral("Open at login"));
    QVBoxLayout *loginColumn = nullptr;
    group->addRow(labelledRow(QStringLiteral("Open at login"), openAtLogin_, &loginColumn));
    loginError_ = new QLabel;
    loginError_->setFont(SystemStyle::caption());
    loginError_->setWordWrap(true);
    // Placed in the switch's own row, under the line, so the reason reads as part of that setting.
    loginColumn->addWidget(loginError_);
    connect(openAtLogin_, &ToggleSwitch::clicked, this, [this](bool on) { settings_.setLaunchAtLogin(on); });

    // The taskbar icon.
    showDockIcon_ = new ToggleSwitch;
    showDockIcon_->setAccessibleName(QStringLiteral("Show taskbar icon"));
    group->addRow(labelledRow(QStringLiteral("Show taskbar icon"), showDockIcon_));
    connect(showDockIcon_, &ToggleSwitch::clicked, this, [this](bool on) { settings_.setShowDockIcon(on); });

    // The note.
    auto *noteRow = new QWidget;
    auto *noteLayout = new QVBoxLayout(noteRow);
    noteLayout->setContentsMargins(FormSection::rowPadH, FormSection::rowPadV, FormSection::rowPadH,
                                   FormSection::rowPadV);
    // Starts with the wording for a desktop that has a tray. A view built straight from
    // `AppSettings` keeps this text until something calls setTrayAvailable.
    note_ = new QLabel(noteText(true));
    note_->setFont(SystemStyle::caption());
    note_->setWordWrap(true);
    noteLayout->addWidget(note_);
    group->addRow(noteRow);

    connect(&settings_, &AppSettings::appearanceChanged, this, &GeneralSettings::syncAppearance);
    // The switch and the error text have separate signals but one sync method, so whichever signal
    // comes first refreshes both from the current settings.
    connect(&settings_, &AppSettings::launchAtLoginChanged, this, &GeneralSettings::syncLogin);
    connect(&settings_, &AppSettings::loginErrorChanged, this, &GeneralSettings::syncLogin);
    connect(&settings_, &AppSettings::showDockIconChanged, this, &GeneralSettings::syncDockIcon);
    // The signals report later changes only, so the starting values are read here. These calls
    // must follow the creation of the controls, because the sync methods use the pointers
    // unchecked.
    syncAppearance();
    syncLogin();
    syncDockIcon();

    SystemStyle::setTextTone(loginError_,
                             [](const QPalette &p) { return SystemStyle::colour(SystemStyle::Colour::red, p); });
    SystemStyle::setSecondaryText(note_);
}

QAbstractButton *GeneralSettings::appearanceSegment(const QString &value) const { return appearance_->segment(value); }

// A stored value that is none of the three leaves every segment off.
void GeneralSettings::syncAppearance() { appearance_->setValue(settings_.appearance()); }

// Reads the error as an optional: without a value the label is emptied and hidden, and a hidden
// label takes no room in the row's layout. Visibility follows the presence of a value, not its
// text, so an empty message would still show the label.
void GeneralSettings::syncLogin()
{
    openAtLogin_->setChecked(settings_.launchAtLogin());
    const auto error = settings_.loginError();
    loginError_->setText(error.value_or(QString()));
    loginError_->setVisible(error.has_value());
}

void GeneralSettings::syncDockIcon() { showDockIcon_->setChecked(settings_.showDockIcon()); }

QString GeneralSettings::noteText(bool trayAvailable)
{
    return trayAvailable
               ? QStringLiteral("Ferrowick keeps running in the system tray when its window is closed.")
               : QStringLiteral("This desktop has no system tray, so Ferrowick quits when its window is closed.");
}

void GeneralSettings::setTrayAvailable(bool available) { note_->setText(noteText(available)); }

// Delegates first, so `general_` exists before `syncNote` uses it. The explicit call sets the note
// for the present state, and the connection covers later changes. With `this` as its context, the
// connection ends when the view is destroyed.
SettingsView::SettingsView(AppModel &model, WindowState &window, QWidget *parent)
    : SettingsView(model.settings(), parent)
{
    // What closing the main window does follows the desktop's tray.
    const auto syncNote = [this, &window] { general_->setTrayAvailable(window.trayAvailable()); };
    connect(&window, &WindowState::trayAvailableChanged, this, syncNote);
    syncNote();
}

SettingsView::SettingsView(AppSettings &settings, QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Ferrowick Settings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // As wide as the form and as tall as it needs, never stretched.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    general_ = new GeneralSettings(settings, this);
    layout->addWidget(general_);
}

// Receives keys sent to the view itself and those its focused child leaves unhandled.
void SettingsView::keyPressEvent(QKeyEvent *event)
{
    // The modifiers are compared for equality, so Shift+Escape or Ctrl+Shift+W does not close the
    // view and goes to the base class.
    const bool escape = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    const bool closeKey = event->key() == Qt::Key_W && event->modifiers() == Qt::ControlModifier;
    if (escape || closeKey) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
